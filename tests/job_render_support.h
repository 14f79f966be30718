// A page script printed with orqprint on a sample model and decoded, for
// the end-to-end tests of whole jobs: page framing, layouts, resolutions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"
#include "run_program.h"
#include "temp_root.h"

namespace job_render {

namespace fs = std::filesystem;

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;
using orq_test::e2e::WriteFile;

// One printed job: orqprint's result, the job's bytes and their decoding.
struct Job {
  orq_test::ProgramResult run;
  std::string path;
  std::vector<uint8_t> bytes;
  pxldump::Stream stream;

  // The operators with `code`, in stream order.
  std::vector<const pxldump::Operator*> All(uint8_t code) const {
    std::vector<const pxldump::Operator*> out;
    for (const pxldump::Operator& o : stream.operators)
      if (o.code == code) out.push_back(&o);
    return out;
  }
  size_t Count(uint8_t code) const { return All(code).size(); }
  // The PJL lines that start with `prefix`.
  std::vector<std::string> Pjl(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const pxldump::PjlLine& l : stream.pjl)
      if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
  }
};

inline int64_t Int(const pxldump::Operator* o, uint16_t id, size_t i = 0) {
  if (!o) return -1000;
  const pxldump::Attribute* a = o->Find(id);
  return a ? a->value.Int(i) : -1000;
}

class JobTest : public orq_test::OrqprintFixture {
 protected:
  // Prints `script` on `model` (a file of models/) with `options`.  The
  // scripts give font-mapping=ForceHost, so that no job depends on the
  // printer's own fonts.
  Job Print(const std::string& model, const std::string& script, const std::vector<std::string>& options = {},
            const std::string& name = "job") {
    Job j;
    const fs::path page = Path(name + ".page");
    WriteFile(page, script);
    j.path = Path(name + ".pxl").string();
    std::vector<std::string> args = {"print", "--pdd", (Models() / model).string()};
    for (const std::string& o : options) args.insert(args.end(), {"-o", o});
    args.insert(args.end(), {"--output", j.path, page.string()});
    j.run = Run(args);
    if (j.run.exit_code != 0) return j;
    const std::string bytes = ReadFile(j.path);
    j.bytes.assign(bytes.begin(), bytes.end());
    j.stream = pxldump::Decode(j.bytes);
    return j;
  }
};

}  // namespace job_render
