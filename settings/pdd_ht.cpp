// PDD reader, driver halftones: the built-in screens, "DriverDither:",
// "DefaultDriverDither:" and the threshold matrices of "CustomDriverDither",
// which may run over several lines.
#include <cstring>

#include "pdd_internal.h"

namespace {

constexpr char kModule[] = "pdd_ht";

#define SYNTAX_ERROR() PDD_ERROR(pCtx, PDD_ERR_SYNTAX, kModule)

}  // namespace

const char* const Internal_HTNames[8] = {"ORB_Fine", "LJ_HighContrast", "MS_None",    "MS_Coarse",
                                         "MS_Fine",  "MS_LineArt",      "PS_Cluster", "ORB_Gray64"};
const LPCWSTR IntMonoDithers[8] = {u"ORB_Fine", u"LJ_HighContrast", u"MS_None",    u"MS_Coarse",
                                   u"MS_Fine",  u"MS_LineArt",      u"PS_Cluster", u"ORB_Gray64"};

int DriverDither(PPDDCONTEXT pCtx, LPSTR) {
  // The rest of the line up to any colon, as written.
  LPSTR option = PDD_OptionText(pCtx);
  if (!option) return SYNTAX_ERROR();
  LPSTR name, translation;
  TransString(option, &name, &translation);
  PDDTEXT key;
  txtcpy(&key, name);
  if (!key.wLength) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(key.szText, translation, &pCtx->pDriverDitherList, &pCtx->nDriverDitherCount);
  if (!e) return PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule);
  if (!IsLegalValue(e->Name.szText, Internal_HTNames, 8)) return SYNTAX_ERROR();
  return 0;
}

int DefaultDriverDither(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR text = PDD_RestTrimmed(pCtx);
  if (!text) return SYNTAX_ERROR();
  LPSTR name, translation;
  TransString(text, &name, &translation);
  tagPDDITEM* e = FindListEntry(pCtx->pDriverDitherList, name);
  if (!e) {
    // Only a built-in screen may be named before it is declared.
    if (!IsLegalValue(name, Internal_HTNames, 8)) return SYNTAX_ERROR();
    e = PDD_AddListEntry(name, translation, &pCtx->pDriverDitherList, &pCtx->nDriverDitherCount);
    if (!e) return PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule);
  }
  pCtx->pDefaultDriverDither = e;
  return 0;
}

namespace {

// The next number of a matrix: decimal, or hexadecimal after "0x".  When
// the line is used up the next one is read; the end of the file or a line
// of another keyword ends the matrix.  0 or PDD_ERR_HALFTONE.
int NextMatrixNumber(PPDDCONTEXT pCtx, LONG* value) {
  for (;;) {
    LPSTR word = PDD_FirstWord(pCtx);
    if (word) {
      if (word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        int error = 0;
        DWORD v = hextoi(word + 2, &error);
        if (error) return PDD_ERR_HALFTONE;
        *value = static_cast<LONG>(v);
        return 0;
      }
      return PDD_ReadInt(word, value) ? 0 : PDD_ERR_HALFTONE;
    }
    if (!pCtx->pLineBuf || _lgets(pCtx->pLineBuf, static_cast<int>(pCtx->cbLineBuf), pCtx->hFile) == 0)
      return PDD_ERR_HALFTONE;
    pCtx->nLineNumber++;
    // That line is lost: it is not read as a keyword line.
    if (pCtx->pLineBuf[0] == '*') return PDD_ERR_HALFTONE;
    pCtx->pszTokenPos = pCtx->pLineBuf;
  }
}

}  // namespace

int CustomDriverDither(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR option = PDD_OptionText(pCtx);
  if (!option) return SYNTAX_ERROR();
  LPSTR name;
  TransString(option, &name, &translation);
  if (PDD_IsEmpty(name)) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(name, translation, &pCtx->pDriverDitherList, &pCtx->nDriverDitherCount);
  if (!e) return PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule);

  // A first number of 0 is passed over once.
  LONG a = 0, b = 0;
  if (NextMatrixNumber(pCtx, &a) != 0) return PDD_ERROR(pCtx, PDD_ERR_HALFTONE, kModule);
  if (a == 0 && NextMatrixNumber(pCtx, &a) != 0) return PDD_ERROR(pCtx, PDD_ERR_HALFTONE, kModule);
  if (NextMatrixNumber(pCtx, &b) != 0) return PDD_ERROR(pCtx, PDD_ERR_HALFTONE, kModule);
  // The sizes come from the file: a matrix is at least 1 x 1 and bounded,
  // so that its byte count can neither wrap nor run away.
  if (a < 1 || b < 1 || a > kPddMaxMatrixSide || b > kPddMaxMatrixSide || int64_t{a} * b > kPddMaxMatrixBytes)
    return PDD_ERROR(pCtx, PDD_ERR_HALFTONE, kModule);
  const LONG bytes = a * b;

  auto* matrix = static_cast<tagPDDHTMATRIX*>(e->pExtra);
  auto* data = static_cast<BYTE*>(PDD_AllocBlock(static_cast<SIZE_T>(bytes)));
  if (!matrix) matrix = static_cast<tagPDDHTMATRIX*>(PDD_AllocBlock(sizeof(tagPDDHTMATRIX)));
  if (!data || !matrix) {
    PDD_FreeBlock(data);
    if (matrix && matrix != e->pExtra) PDD_FreeBlock(matrix);
    return PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule);
  }
  // A later matrix for the same halftone replaces the earlier one.
  PDD_FreeBlock(matrix->pMatrix);
  matrix->lSecond = b;
  matrix->lFirst = a;
  matrix->pMatrix = data;
  e->pExtra = matrix;

  for (LONG i = 0; i < bytes; i++) {
    LONG v;
    if (NextMatrixNumber(pCtx, &v) != 0) return PDD_ERROR(pCtx, PDD_ERR_HALFTONE, kModule);
    data[i] = static_cast<BYTE>(v & 0xFF);
  }
  // Numbers after the last byte on its line are ignored.
  pCtx->pszTokenPos = nullptr;
  return 0;
}
