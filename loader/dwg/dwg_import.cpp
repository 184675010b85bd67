/*
 * Turns LibreDWG's read result flags into what the user is told, and wraps readDwgWeb as the
 * converter for DWG files. readFlagError settles first whether the read ended in an error;
 * readFlagWarning then names the lesser flags of a drawing that is kept. No state is shared
 * between calls.
 */
#include "loader/dwg/dwg_import.h"

#include <array>
#include <string_view>
#include <utility>

#include "loader/dwg/dwg_web_reader.h"

namespace tavrin::loader::dwg {

namespace {

bool has(std::uint32_t flags, ReadFlag flag) {
  return (flags & static_cast<std::uint32_t>(flag)) != 0;
}

struct FlagWarning {
  ReadFlag flag;
  std::string_view text;
};

constexpr std::array<FlagWarning, 7> kWarnings = {{
    {ReadFlag::WRONGCRC, "nesouhlasí kontrolní součet (CRC)"},
    {ReadFlag::NOTYETSUPPORTED, "část dat zatím není podporována"},
    {ReadFlag::UNHANDLEDCLASS, "neznámé třídy objektů"},
    {ReadFlag::INVALIDTYPE, "neplatný typ objektu"},
    {ReadFlag::INVALIDHANDLE, "neplatný odkaz (handle)"},
    {ReadFlag::INVALIDEED, "neplatná rozšířená data (EED)"},
    {ReadFlag::VALUEOUTOFBOUNDS, "hodnota mimo rozsah"},
}};

}  // namespace

std::string readFlagWarning(std::uint32_t flags) {
  std::string text;
  // The texts follow table order, whatever else is set: 65 (1 + 64) gives the CRC text, a comma,
  // then the out-of-range text.
  for (const auto& w : kWarnings) {
    if (!has(flags, w.flag)) continue;
    text += text.empty() ? "DWG načteno s výhradami: " : ", ";
    text += w.text;
  }
  if (!text.empty()) text += '.';
  return text;
}

std::optional<LoadError> readFlagError(std::uint32_t flags, bool hasDrawing) {
  // Tested first, since 8192 also lies above the critical threshold and would otherwise be
  // reported as corrupted.
  if (has(flags, ReadFlag::OUTOFMEM)) return LoadError{LoadErrorCode::tooLarge, {}};
  if (flags >= kCriticalThreshold || !hasDrawing) {
    std::string detail = "LibreDWG: chyba " + std::to_string(flags);
    if (!hasDrawing) detail += ", žádný výstup";
    return LoadError{LoadErrorCode::corrupted, std::move(detail)};
  }
  return std::nullopt;
}

DwgConverter makeDwgConverter(ModuleLimits limits) {
  return [limits](const Bytes& dwg) { return readDwgWeb(dwg, limits); };
}

}  // namespace tavrin::loader::dwg
