// The minimal plug-in.  It exports no entry point on purpose: the driver
// then gives every plug-in call its default answer, and loads the printer's
// configuration through the plug-in host all the same.
namespace {

// A library needs no code to load; this keeps the object file non-empty.
[[maybe_unused]] const char kPurpose[] = "orq minimal plug-in";

}  // namespace
