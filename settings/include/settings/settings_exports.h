// The settings-API and font-substitution entry points that OrqUi and
// OrqSpool export.  They live in the static settings library; a library
// links only what it names, so each exporting library includes this header
// in one source file, and its linker map lists the same names.
#pragma once

#include "settings/fontsubst.h"
#include "settings/settings_api.h"

namespace orq_settings_exports {

// Kept by the compiler and the linker although nothing reads it.
[[gnu::used]] inline const void* const kEntryPoints[] = {
    reinterpret_cast<const void*>(&DDIGetDWord),
    reinterpret_cast<const void*>(&DDISetDWord),
    reinterpret_cast<const void*>(&DDIGetString),
    reinterpret_cast<const void*>(&DDISetString),
    reinterpret_cast<const void*>(&DDIGetKeywordNumOptions),
    reinterpret_cast<const void*>(&DDIGetKeywordDefaultOption),
    reinterpret_cast<const void*>(&DDIGetKeywordOptionString),
    reinterpret_cast<const void*>(&DDIGetKeywordOptionTranslation),
    reinterpret_cast<const void*>(&DDIGetCustDataPtr),
    reinterpret_cast<const void*>(&DDISetDialogResult),
    reinterpret_cast<const void*>(&DDIOpenFontSubstitutions),
    reinterpret_cast<const void*>(&DDICloseFontSubstitutions),
    reinterpret_cast<const void*>(&DDIGetSubstitutionFont),
    reinterpret_cast<const void*>(&DDISetSubstitutionFont),
    reinterpret_cast<const void*>(&DDIGetSubstitutionFontList),
    reinterpret_cast<const void*>(&DDISetDefaultFontSubstitution),
};

}  // namespace orq_settings_exports
