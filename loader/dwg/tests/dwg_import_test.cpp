/*
 * Checks how the bit flags of a LibreDWG read are sorted into a usable drawing with a warning or
 * an error. Each table row goes first through readFlagError, which also takes whether a drawing
 * came out; only rows that expect no error go on to readFlagWarning.
 */
#include "loader/dwg/dwg_import.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/dwg/tests/load_error_printer.h"

namespace tavrin::loader::dwg {
namespace {

struct FlagCase {
  const char* name;
  std::uint32_t flags;
  bool hasDrawing;
  std::optional<LoadError> error;  // none: the drawing is used, with `warning`
  std::string warning;
};

// With a drawing present, bits below 128 only warn: 20 is 16 + 4 and names two reservations, 127
// sets all seven. From 128 up the read fails, and 2052 (2048 + 4) is not softened by its warning
// bit. 8192 gives tooLarge whatever else is set or missing.
TEST(DwgImport, ResultFlagsDecideBetweenWarningsAndErrors) {
  const auto corrupted = [](std::string detail) {
    return LoadError{LoadErrorCode::corrupted, detail};
  };
  const std::vector<FlagCase> cases = {
      {"clean result", 0, true, std::nullopt, ""},
      {"unhandled class and invalid handle", 20, true, std::nullopt,
       "DWG načteno s výhradami: neznámé třídy objektů, neplatný odkaz (handle)."},
      {"all seven warning flags, in table order", 127, true, std::nullopt,
       "DWG načteno s výhradami: nesouhlasí kontrolní součet (CRC), část dat zatím není "
       "podporována, neznámé třídy objektů, neplatný typ objektu, neplatný odkaz (handle), "
       "neplatná rozšířená data (EED), hodnota mimo rozsah."},
      {"out of memory with other bits", 8192 | 2048 | 20, true,
       LoadError{LoadErrorCode::tooLarge, ""}, ""},
      {"out of memory alone, no drawing", 8192, false, LoadError{LoadErrorCode::tooLarge, ""}, ""},
      {"critical with a warning bit", 2052, true, corrupted("LibreDWG: chyba 2052"), ""},
      {"exactly the critical threshold", 128, true, corrupted("LibreDWG: chyba 128"), ""},
      {"critical without a drawing", 320, false, corrupted("LibreDWG: chyba 320, žádný výstup"),
       ""},
      {"success without a drawing", 0, false, corrupted("LibreDWG: chyba 0, žádný výstup"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readFlagError(c.flags, c.hasDrawing), c.error);
    if (!c.error) {
      EXPECT_EQ(readFlagWarning(c.flags), c.warning);
    }
  }
}

}  // namespace
}  // namespace tavrin::loader::dwg
