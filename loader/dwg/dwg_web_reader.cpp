/*
 * Reads a DWG file through LibreDWG's embind interface and builds a Drawing from it. readDwgWeb
 * opens the file in the module, judges the result flags and runs Converter inside the module's
 * callback. Converter reads the tables and groups the entities by owning block, then names the
 * blocks, and only then reads the entities, because inserts, dimensions and tables refer to blocks
 * by name. Module data is reached through 32-bit addresses where 0 stands for nothing. A field
 * that cannot be read falls back to a default instead of stopping the conversion.
 */
#include "loader/dwg/dwg_web_reader.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "loader/dwg/dwg_color.h"
#include "loader/dwg/dwg_import.h"
#include "loader/dwg/web_module.h"
#include "loader/entity_readers.h"
#include "loader/text_case.h"
#include "loader/text_decoding.h"

namespace tavrin::loader::dwg {

namespace {

using emval::Value;

double degrees(double radians) {
  return radians * 180.0 / std::numbers::pi;
}

std::int32_t toInt32(double v) {
  // NaN and the infinities become 0, and the clamp below keeps the cast within range, because
  // converting an out-of-range double to an integer is undefined behaviour. So 3e9 gives
  // 2147483647 and 2.9 gives 2.
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// LibreDWG's DWG lineweight codes 0..23 in hundredths of a millimetre; 29 BYLAYER,
// 30 BYBLOCK, 31 default.
std::int32_t lineweightOf(std::int64_t code) {
  static constexpr std::array<std::int32_t, 24> kWeights = {0,  5,   9,   13,  15,  18,  20,  25,
                                                            30, 35,  40,  50,  53,  60,  70,  80,
                                                            90, 100, 106, 120, 140, 158, 200, 211};
  // Code 7, for example, gives 25, a line of 0.25 mm.
  if (code >= 0 && code < 24) return kWeights[static_cast<std::size_t>(code)];
  if (code == 29) return -1;
  if (code == 30) return -2;
  // The default weight covers code 31 and also every code the table does not know, such as 24 to
  // 28 or a negative one.
  return -3;
}

// The DXF version name of LibreDWG's version number.
std::string acadVersion(std::int64_t version) {
  // Each test relies on the ones before it having failed, so the order must stay ascending: 25
  // passes the first three and stops at "AC1015". A version that could not be read arrives as 0
  // and counts as "AC1009".
  if (version <= 18) return "AC1009";
  if (version <= 22) return "AC1012";
  if (version <= 23) return "AC1014";
  if (version <= 27) return "AC1015";
  if (version <= 31) return "AC1018";
  if (version <= 34) return "AC1021";
  if (version <= 36) return "AC1024";
  if (version <= 38) return "AC1027";
  return "AC1032";
}

// Windows code pages of LibreDWG's code page numbers that DWG files of R2004 and older use.
std::optional<std::string_view> codePageLabelOf(std::int64_t codepage) {
  // A number outside this list gives none, and toUtf8 then leaves the bytes of a text undecoded.
  switch (codepage) {
    case 28: return "windows-1250";
    case 29: return "windows-1251";
    case 30: return "windows-1252";
    case 31: return "windows-1253";
    case 32: return "windows-1254";
    case 33: return "windows-1255";
    case 34: return "windows-1256";
    case 35: return "windows-1257";
    case 36: return "windows-874";
    case 37: return "shift_jis";
    case 38: return "gbk";
    case 39: return "euc-kr";
    case 40: return "big5";
    case 41: return "windows-1258";
    default: return std::nullopt;
  }
}

// Converts one opened DWG into the Drawing it is given. It is made for a single call of run, which
// first sets the version-dependent switches and the code page that the readers below consult. Two
// kinds of address pass through the methods: `obj` is the generic object, `tio` the type-specific
// record from tioOf that field access needs. The maps are keyed by one or the other, so mixing
// them up finds nothing.
class Converter {
 public:
  Converter(LibreDwgWeb& web, std::uint32_t dwg, Drawing& drawing)
      : m_web(web), m_dwg(dwg), m_drawing(drawing) {}

  // The order of the stages matters. Version and code page come first, since reading texts and
  // lineweights depends on them. One pass over the objects then reads the tables and collects
  // block records and layouts. Blocks are named before their entities are read, layouts are tied
  // to entity lists once those exist, and missing layers are added last.
  void run() {
    const auto version = integer(m_web.call("dwg_get_version_type", {m_dwg})).value_or(0);
    m_drawing.header.version = acadVersion(version);
    // The version names all have the same length and differ only in digits, so comparing them as
    // strings orders them by release. For "AC1018" texts are not wide, lineweights count and
    // tables have a placement.
    m_wideTexts = m_drawing.header.version >= "AC1021";
    m_lineweights = m_drawing.header.version >= "AC1015";
    m_tablePlacement = m_drawing.header.version < "AC1024";
    m_codePage = codePageLabelOf(integer(m_web.call("dwg_get_codepage", {m_dwg})).value_or(0));
    readHeader();
    const auto count = integer(m_web.call("dwg_get_num_objects", {m_dwg})).value_or(0);
    std::vector<std::uint32_t> blockHeaders;
    struct LayoutRecord {
      std::string name;
      std::int32_t tabOrder = 0;
      std::uint32_t blockHeader = 0;
      std::optional<Point2> limMin;
      std::optional<Point2> limMax;
    };
    // Layouts are only noted during the pass, because the entity list of the block each one points
    // to does not exist until the blocks are read.
    std::vector<LayoutRecord> layouts;
    // Entities are merely filed under their owner here; they are read block by block in readOwned.
    // Objects the module cannot deliver are skipped, and so are non-entity types that none of the
    // branches names.
    for (std::int64_t i = 0; i < count; ++i) {
      const std::uint32_t obj =
          pointer(m_web.call("dwg_get_object", {m_dwg, static_cast<std::uint32_t>(i)}));
      if (obj == 0) continue;
      if (const std::uint32_t entity = pointer(m_web.call("dwg_object_to_entity_tio", {obj}))) {
        // The owning block record's own record, as tioOf gives it.
        const std::uint32_t owner = pointer(m_web.call("dwg_entity_owner", {entity}));
        if (owner != 0) m_ownedBy[owner].push_back(obj);
        continue;
      }
      const std::string type = dxfName(obj);
      if (type == "LAYER") {
        readLayer(obj);
      } else if (type == "LTYPE") {
        readLinetype(obj);
      } else if (type == "STYLE") {
        readStyle(obj);
      } else if (type == "BLOCK_HEADER") {
        blockHeaders.push_back(obj);
      } else if (type == "WIPEOUTVARIABLES") {
        const auto frames = static_cast<std::int64_t>(num(tioOf(obj), "display_frame"));
        // Only the lowest bit decides: 1 and 3 show the frames, 0 and 2 hide them.
        m_drawing.wipeoutFrames = (frames & 1) != 0;
      } else if (type == "LAYOUT") {
        const std::uint32_t tio = tioOf(obj);
        LayoutRecord l;
        l.name = text(field(tio, "layout_name")).value_or("");
        l.tabOrder = toInt32(number(field(tio, "tab_order")).value_or(0));
        l.blockHeader = refObject(field(tio, "block_header"));
        if (auto p = point(field(tio, "LIMMIN"))) l.limMin = Point2{p->x, p->y};
        if (auto p = point(field(tio, "LIMMAX"))) l.limMax = Point2{p->x, p->y};
        if (!l.name.empty()) layouts.push_back(std::move(l));
      }
    }

    // The drawing must already hold its model layout at this point, as front() on an empty vector
    // is undefined. The reference is used only up to the end of the block loop, before
    // addPaperLayouts gets to change the layouts.
    Layout& model = m_drawing.layouts.front();
    std::unordered_map<std::uint32_t, SharedEntityList> listOfHeader;
    SharedEntityList paper;
    // Naming comes first because indexTableBlocks picks blocks by the start of their name, and
    // because every block reference read from here on takes its name from the cache that
    // nameBlocks fills.
    nameBlocks(blockHeaders);
    indexTableBlocks(blockHeaders);
    for (const std::uint32_t header : blockHeaders) {
      const std::uint32_t tio = tioOf(header);
      const std::string name = nameOf(header);
      // A block without a name cannot be referred to by an insert, so its record is dropped along
      // with its entities. A layout that points to it falls back to the paper list below.
      if (name.empty()) continue;
      const std::string key = toUpper(name);
      Block block;
      block.name = name;
      block.base = point(field(tio, "base_pt")).value_or(Point3{});
      const auto flags = integer(field(tio, "flag")).value_or(0);
      // Bit 4 marks an external reference and bit 8 an overlaid one; both count as external here.
      block.isXref = (flags & 4) != 0 || (flags & 8) != 0;
      EntityList entities;
      // Read into a local list first, since the name decides where it goes: the model layout's
      // list, the shared paper list or the block's own.
      readOwned(header, entities);
      if (key == "*MODEL_SPACE") {
        *model.entities = std::move(entities);
      } else if (key == "*PAPER_SPACE") {
        // The model and paper space entities go to lists for the layouts, so the Block stored for
        // these two names does not receive them. Only the exact name matches, so the numbered
        // paper spaces of the other layouts keep theirs in their blocks.
        paper = std::make_shared<EntityList>(std::move(entities));
      } else {
        *block.entities = std::move(entities);
      }
      // Taken before the block is moved into the table below, while block.entities is still there
      // to share. The map holds shared pointers, so a layout on a numbered paper space block uses
      // the very list of that block and no entity is copied.
      listOfHeader[header] = key == "*MODEL_SPACE"   ? model.entities
                             : key == "*PAPER_SPACE" ? paper
                                                     : block.entities;
      m_drawing.blocks.set(key, std::move(block));
    }
    // Without a "*PAPER_SPACE" block there is still an empty list, so the fallback below never
    // hands a layout a null pointer.
    if (!paper) paper = std::make_shared<EntityList>();

    std::vector<Layout> paperLayouts;
    for (LayoutRecord& l : layouts) {
      // The model layout is already in the drawing as its first layout; adding this record too
      // would list it twice.
      if (toUpper(l.name) == "MODEL") continue;
      Layout layout;
      const auto it = listOfHeader.find(l.blockHeader);
      // An unresolved block reference is 0, which is not a key of the map, so such a layout shows
      // the entities of the current paper space.
      layout.entities = it != listOfHeader.end() && it->second ? it->second : paper;
      layout.name = std::move(l.name);
      layout.tabOrder = l.tabOrder;
      layout.limMin = l.limMin;
      layout.limMax = l.limMax;
      paperLayouts.push_back(std::move(layout));
    }
    addPaperLayouts(m_drawing, std::move(paperLayouts), paper);
    // Last, because it walks the entities of every layout and block, and these are complete only
    // now.
    completeLayers();
  }

 private:
  // ---- values ----
  static std::optional<std::int64_t> integer(const Value& v) {
    // Numbers may arrive as integers or as doubles. A double is cut towards zero, so 2.9 reads as
    // 2; a value that is neither gives none.
    if (auto i = emval::asInteger(v)) return i;
    if (auto d = emval::asNumber(v)) return static_cast<std::int64_t>(*d);
    return std::nullopt;
  }
  static std::optional<double> number(const Value& v) { return emval::asNumber(v); }
  static std::uint32_t pointer(const Value& v) {
    // Addresses in the module are 32 bits wide. Missing, negative and larger values all become 0,
    // so callers need a single test for "points nowhere".
    const auto i = integer(v);
    return i && *i > 0 && *i <= 0xFFFF'FFFF ? static_cast<std::uint32_t>(*i) : 0;
  }

  // A field of an entity or object; undefined when LibreDWG has no such field.
  Value field(std::uint32_t tio, std::string_view name) {
    // A null record is answered here without asking the module. This lets callers chain lookups
    // such as nameOf(refObject(field(...))) without testing each step.
    if (tio == 0) return emval::Undefined{};
    Value v = m_web.call("dwg_dynapi_entity_value", {tio, name});
    return unwrap(std::move(v));
  }
  Value common(std::uint32_t tio, std::string_view name) {
    if (tio == 0) return emval::Undefined{};
    return unwrap(m_web.call("dwg_dynapi_common_value", {tio, name}));
  }
  Value headerValue(std::string_view name) {
    return unwrap(m_web.call("dwg_dynapi_header_value", {m_dwg, name}));
  }
  // The field calls answer with an object holding `success` and `data`. Success gives the data;
  // anything else, including success without data, gives undefined, which the conversions to
  // numbers, texts and points treat as absent. A value without a `success` property, such as a
  // bare number or a plain point, passes through unchanged.
  static Value unwrap(Value v) {
    if (const emval::Object* o = emval::asObject(v)) {
      if (const Value* ok = o->find("success")) {
        if (emval::asBool(*ok) != true) return emval::Undefined{};
        if (const Value* data = o->find("data")) return *data;
        return emval::Undefined{};
      }
    }
    return v;
  }

  // Points come in three shapes: an object with x and y, an instance of a class in the module,
  // whose properties must be fetched by calls, or an array of at least two items. A coordinate
  // that is not a number counts as 0, and so does a missing z. Any other shape gives none, which
  // lets callers tell a missing point from one at the origin.
  std::optional<Point3> point(const Value& v) {
    if (const emval::Object* o = emval::asObject(v)) {
      const Value* x = o->find("x");
      const Value* y = o->find("y");
      if (x == nullptr || y == nullptr) return std::nullopt;
      Point3 p{number(*x).value_or(0), number(*y).value_or(0), 0};
      if (const Value* z = o->find("z")) p.z = number(*z).value_or(0);
      return p;
    }
    if (const auto* c = std::get_if<emval::ClassInstance>(&v)) {
      Point3 p{number(m_web.classProperty(*c, "x")).value_or(0),
               number(m_web.classProperty(*c, "y")).value_or(0), 0};
      return p;
    }
    if (const emval::Array* a = emval::asArray(v); a != nullptr && a->items.size() >= 2) {
      Point3 p{number(a->items[0]).value_or(0), number(a->items[1]).value_or(0), 0};
      if (a->items.size() >= 3) p.z = number(a->items[2]).value_or(0);
      return p;
    }
    return std::nullopt;
  }

  std::optional<std::string> text(const Value& v) {
    // A value that is not a string gives none, while an empty string stays a text; callers use
    // this to choose between a default and what the file says.
    const std::string* s = emval::asString(v);
    if (s == nullptr) return std::nullopt;
    return toUtf8(*s);
  }

  // Texts of R2004 and older files come in the drawing's code page, with \U+XXXX escapes
  // for what it cannot hold.
  std::string toUtf8(const std::string& raw) {
    std::string out = raw;
    // Bytes that already form valid UTF-8, plain ASCII among them, are not decoded, as a second
    // decoding would garble them. When there is no code page, or decoding fails, the raw bytes are
    // kept.
    if (!isValidUtf8(raw) && m_codePage) {
      auto decoded =
          decodeToUtf8(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), *m_codePage);
      if (decoded) out = std::move(*decoded);
    }
    // Escapes are resolved after the code page, on text already in UTF-8. The search spares texts
    // without an escape the extra pass.
    if (out.find("\\U+") != std::string::npos || out.find("\\u+") != std::string::npos) {
      out = decodeUnicodeEscapes(out);
    }
    return out;
  }

  // ---- objects ----
  std::string dxfName(std::uint32_t obj) {
    const Value v = m_web.call("dwg_object_get_dxfname", {obj});
    // An object whose type name is not a string yields an empty one. readEntity passes over such
    // an object without counting it as unsupported.
    const std::string* s = emval::asString(v);
    return s != nullptr ? *s : std::string();
  }
  // The type-specific record of an object (what LibreDWG's field access takes).
  std::uint32_t tioOf(std::uint32_t obj) {
    // An object is either an entity or a table-like object, so a 0 from the first call means the
    // second has to be asked. The result is 0 when neither applies.
    const std::uint32_t entity = pointer(m_web.call("dwg_object_to_entity_tio", {obj}));
    if (entity != 0) return entity;
    return pointer(m_web.call("dwg_object_to_object_tio", {obj}));
  }

  // The object a handle reference points to; 0 when it points nowhere.
  std::uint32_t refObject(const Value& ref) {
    // References are addresses of their own and have to be resolved by the module; the result is
    // an `obj`, not a `tio`.
    const std::uint32_t r = pointer(ref);
    if (r == 0) return 0;
    return pointer(m_web.call("dwg_ref_get_object", {r}));
  }

  // The name of a table record (layer, linetype, style, block), cached by object.
  std::string nameOf(std::uint32_t obj) {
    if (obj == 0) return {};
    // The cache is more than a shortcut: nameBlocks overwrites its entries with the numbered
    // names, so a block's name must be taken from here and not from the record's field. Empty
    // names are cached as well.
    if (const auto it = m_names.find(obj); it != m_names.end()) return it->second;
    std::string name = text(field(tioOf(obj), "name")).value_or("");
    m_names.emplace(obj, name);
    return name;
  }

  // A DWG stores anonymous blocks under their letter alone ("*D", "*U") and the paper
  // spaces of all layouts but the current one as "*Paper_Space" again; they are numbered
  // only when written out. Numbered here as AutoCAD's DXF files number them (anonymous ones
  // by their place among the block records whose names start with '*'), before any
  // reference to them is read.
  void nameBlocks(const std::vector<std::uint32_t>& headers) {
    // Given "*Model_Space", the current "*Paper_Space", "*D", another "*Paper_Space" and "*U", the
    // starred names count from 0 to 4. The third becomes "*D2", the fourth "*Paper_Space0" from a
    // counter of its own, and the last "*U4". Blocks without a star do not advance the count.
    const std::uint32_t paperSpace = refObject(headerValue("BLOCK_RECORD_PSPACE"));
    std::size_t extraPaperSpaces = 0;
    std::unordered_set<std::string> taken;
    std::size_t starred = 0;
    for (std::size_t index = 0; index < headers.size(); ++index) {
      const std::string stored = nameOf(headers[index]);
      const std::string key = toUpper(stored);
      std::string name = stored;
      const std::size_t number = key.starts_with('*') ? starred++ : starred;
      // When the header's reference to the current paper space cannot be resolved, no block can be
      // told apart as an extra one. Repeated names then fall to the loop below.
      if (key == "*PAPER_SPACE" && paperSpace != 0 && headers[index] != paperSpace) {
        name += std::to_string(extraPaperSpaces++);
      } else if (key.size() == 2 && key[0] == '*' && key[1] >= 'A' && key[1] <= 'Z') {
        name += std::to_string(number);
      }
      // Names are compared in upper case because the drawing stores blocks under upper-case keys,
      // where a repeat would clash. A second "Door" at index 5 becomes "Door5_1", then "Door5_2"
      // if that is taken too. Empty names are left alone.
      for (int again = 1; !name.empty() && taken.contains(toUpper(name)); ++again) {
        name = stored + std::to_string(index) + "_" + std::to_string(again);
      }
      taken.insert(toUpper(name));
      // Replaces what nameOf cached from the record a moment ago, so that every later lookup sees
      // the final name.
      m_names[headers[index]] = std::move(name);
    }
  }

  // LibreDWG leaves a 2018 table's reference to its anonymous block unset; the block record
  // still lists the entities that insert it, the table among them.
  void indexTableBlocks(const std::vector<std::uint32_t>& headers) {
    for (const std::uint32_t header : headers) {
      // Only blocks whose final name starts with "*T" are considered, which keeps ordinary inserts
      // out of the map.
      if (!toUpper(nameOf(header)).starts_with("*T")) continue;
      for (const std::uint32_t obj : objectsOf(tioOf(header), "inserts", "num_inserts")) {
        // The key is the object address, which readEntity looks up for a table. emplace keeps the
        // first block if a table is listed by several.
        m_tableBlock.emplace(obj, header);
      }
    }
  }

  // The objects a field's array of references points to (LibreDWG keeps the references
  // themselves in its memory, one pointer each), skipping those it could not resolve.
  std::vector<std::uint32_t> objectsOf(std::uint32_t tio, std::string_view name,
                                       std::string_view countName) {
    std::vector<std::uint32_t> objects;
    const std::uint32_t at = pointer(field(tio, name));
    const auto count = integer(field(tio, countName)).value_or(0);
    // A count beyond a million is taken as damage and gives an empty list, not a shortened one.
    if (at == 0 || count <= 0 || count > 1'000'000) return objects;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
      // Each reference takes four bytes, so the third one lies at `at` + 8. The first load that
      // fails ends the walk, while a reference that resolves to nothing is merely skipped.
      const auto ref = m_web.loadU32(at + 4 * i);
      if (!ref) break;
      if (const std::uint32_t obj = pointer(m_web.call("dwg_ref_get_object", {*ref}))) {
        objects.push_back(obj);
      }
    }
    return objects;
  }

  // The handle as the DXF reader keeps it: upper-case hexadecimal.
  std::optional<std::string> handleOf(std::uint32_t obj) {
    const auto h = integer(m_web.call("dwg_obj_get_handle_value", {obj}));
    if (!h) return std::nullopt;
    // Sixteen hexadecimal digits are the most a 64-bit value needs, so 24 bytes are enough with
    // the terminator. A handle of 255 comes out as "FF".
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(*h));
    return std::string(buf);
  }

  // A variable that is missing or of the wrong kind leaves the value the header started with. A
  // scale of 0 is replaced by 1, as it would shrink whatever it multiplies to nothing.
  void readHeader() {
    DrawingHeader& h = m_drawing.header;
    if (auto v = integer(headerValue("INSUNITS"))) h.insUnits = toInt32(static_cast<double>(*v));
    if (auto v = number(headerValue("LTSCALE"))) h.ltscale = *v == 0 ? 1 : *v;
    if (auto v = integer(headerValue("PDMODE"))) h.pdmode = toInt32(static_cast<double>(*v));
    if (auto v = number(headerValue("PDSIZE"))) h.pdsize = *v;
    if (auto v = number(headerValue("DIMSCALE"))) h.dimScale = *v == 0 ? 1 : *v;
    auto extMin = point(headerValue("EXTMIN"));
    auto extMax = point(headerValue("EXTMAX"));
    // The extents are taken only as a pair; one corner alone says nothing about the size of the
    // drawing.
    if (extMin && extMax) {
      h.extMin = extMin;
      h.extMax = extMax;
    }
  }

  // Reads one layer record. Colour, state, linetype and weight each fall back on their own, so a
  // partly readable record still gives a layer. One without a name is dropped; if entities use a
  // layer that is not in the table, completeLayers adds a default one.
  void readLayer(std::uint32_t obj) {
    const std::uint32_t tio = tioOf(obj);
    const std::string name = nameOf(obj);
    if (name.empty()) return;
    Layer layer;
    layer.name = name;
    layer.handle = handleOf(obj);
    const DwgColor color = dwgColorOf(field(tio, "color"));
    // The index carries two facts: its size is the colour and a negative sign says the layer is
    // off. So -3 gives colour 3 on a layer that is off, and a missing index counts as 7.
    const std::int64_t index = color.index.value_or(7);
    const std::int64_t absIndex = index < 0 ? -index : index;
    // A layer has a colour of its own: neither ByBlock (0) nor ByLayer (256).
    layer.color = absIndex < 1 || absIndex > 255 ? 7 : toInt32(static_cast<double>(absIndex));
    layer.trueColor = color.trueColor;
    const auto flags = integer(field(tio, "flag")).value_or(0);
    layer.frozen = (flags & 1) != 0;
    layer.locked = (flags & 4) != 0;
    // The layer is off when either the separate field or the sign of the colour index says so,
    // since a record may carry only one of the two.
    const auto off = integer(field(tio, "off"));
    layer.off = (off && *off != 0) || index < 0;
    // Upper case matches the keys under which readLinetype stores the linetypes. A reference that
    // cannot be resolved gives an empty name and so "CONTINUOUS".
    const std::string linetype = toUpper(nameOf(refObject(field(tio, "ltype"))));
    layer.linetype = linetype.empty() ? "CONTINUOUS" : linetype;
    if (auto w = integer(field(tio, "linewt")); w && m_lineweights) {
      layer.lineweight = lineweightOf(*w);
    }
    m_drawing.layers.set(name, std::move(layer));
  }

  void readLinetype(std::uint32_t obj) {
    const std::uint32_t tio = tioOf(obj);
    const std::string name = nameOf(obj);
    if (name.empty()) return;
    Linetype lt;
    lt.name = toUpper(name);
    // Only the dash lengths are kept. An element whose length cannot be read still takes its
    // place, as 0, so the rest of the pattern does not shift.
    for (const Value& d : items(tio, "dashes", "numdashes", "dwg_ptr_to_ltype_dash_array")) {
      lt.pattern.push_back(numberIn(d, "length"));
    }
    // The key is copied out first because the same call moves from `lt`, and the order in which
    // arguments are evaluated is not fixed.
    std::string key = lt.name;
    m_drawing.linetypes.set(std::move(key), std::move(lt));
  }

  void readStyle(std::uint32_t obj) {
    const std::uint32_t tio = tioOf(obj);
    const std::string name = nameOf(obj);
    if (name.empty()) return;
    TextStyle st;
    st.name = name;
    st.fixedHeight = number(field(tio, "text_size")).value_or(0);
    const double wf = number(field(tio, "width_factor")).value_or(1);
    // A width factor of 0 would flatten the text to nothing, so it is read as 1, as is a missing
    // one. The oblique angle below is converted from radians to degrees.
    st.widthFactor = wf == 0 ? 1 : wf;
    st.oblique = degrees(number(field(tio, "oblique_angle")).value_or(0));
    m_drawing.styles.set(toUpper(name), std::move(st));
  }

  // ---- entities ----
  // The block's entities in the order of its entity chain, then those the chain passes over
  // (LibreDWG's chains of R13-R2000 files skip attribute definitions) in the file's order.
  void readOwned(std::uint32_t header, EntityList& out) {
    std::unordered_set<std::uint32_t> visited;
    std::uint32_t obj = pointer(m_web.call("get_first_owned_entity", {header}));
    std::size_t guard = 0;
    // The chain is followed until it ends, until it reaches an entity a second time, or until the
    // guard is spent. The set therefore keeps a damaged, circular chain from running on and also
    // tells the second pass what is already read.
    while (obj != 0 && guard++ < 50'000'000 && visited.insert(obj).second) {
      readEntity(obj, out);
      obj = pointer(m_web.call("get_next_owned_entity", {header, obj}));
    }
    // The map is keyed by the block's own record, hence tioOf, whereas the chain calls above take
    // the object itself.
    if (const auto it = m_ownedBy.find(tioOf(header)); it != m_ownedBy.end()) {
      for (const std::uint32_t entity : it->second) {
        if (!visited.contains(entity)) readEntity(entity, out);
      }
    }
  }

  // Fills in the properties that entities of all types share. readEntity calls it once the
  // type-specific data is in place, and readInsert does so for each attribute. What the record
  // lacks mostly keeps the value the entity was created with.
  void makeCommon(Entity& e, std::uint32_t tio) {
    const std::string layer = nameOf(refObject(common(tio, "layer")));
    if (!layer.empty()) e.layer = m_sharedNames.get(layer);
    const DwgColor color = dwgColorOf(common(tio, "color"));
    if (color.index) e.color = toInt32(static_cast<double>(*color.index));
    e.trueColor = color.trueColor;
    // Flag 1 means by block, 2 continuous, and 3 a linetype of its own, the only case in which the
    // reference is followed. Any other value, 0 among them, leaves the entity's initial linetype.
    const auto ltypeFlags = integer(common(tio, "ltype_flags")).value_or(0);
    if (ltypeFlags == 1) {
      e.linetype = "BYBLOCK";
    } else if (ltypeFlags == 2) {
      e.linetype = "CONTINUOUS";
    } else if (ltypeFlags == 3) {
      const std::string lt = nameOf(refObject(common(tio, "ltype")));
      // Upper case again, to match the keys of the linetype table.
      if (!lt.empty()) e.linetype = m_sharedNames.upper(lt);
    }
    if (auto w = integer(common(tio, "linewt")); w && m_lineweights) {
      e.lineweight = lineweightOf(*w);
    }
    const double ltscale = number(common(tio, "ltype_scale")).value_or(1);
    e.ltscale = ltscale == 0 ? 1 : ltscale;
    e.invisible = integer(common(tio, "invisible")).value_or(0) != 0;
  }

  void extrusionOf(Entity& e, std::uint32_t tio) {
    if (auto n = point(field(tio, "extrusion"))) {
      constexpr double kTolerance = 1e-12;
      // The direction is stored only when it differs from the usual (0, 0, 1). Rounding noise up
      // to 1e-12 in x or y does not count as a difference, whereas (0, 0, -1), the direction of a
      // flipped entity, is kept.
      if (std::abs(n->x) > kTolerance || std::abs(n->y) > kTolerance || n->z < 0) e.extrusion = n;
    }
  }

  // An array field: LibreDWG's value when it is an array already, else the items of the
  // array its pointer points to, through the module's reader of that element type.
  std::vector<Value> items(std::uint32_t tio, std::string_view name, std::string_view countName,
                           std::string_view reader) {
    Value v = field(tio, name);
    if (const emval::Array* a = emval::asArray(v)) return a->items;
    const std::uint32_t at = pointer(v);
    if (at == 0) return {};
    const auto count = integer(field(tio, countName)).value_or(0);
    // As in objectsOf, an implausible count gives nothing at all. The limit also keeps the module
    // from being asked to build an enormous array out of a damaged record.
    if (at == 0 || count <= 0 || count > 10'000'000) return {};
    Value arr = m_web.call(reader, {at, static_cast<std::uint32_t>(count)});
    if (const emval::Array* a = emval::asArray(arr)) return a->items;
    return {};
  }
  static double numberIn(const Value& object, std::string_view name, double fallback = 0) {
    // The fallback serves both a missing property and one that is not a number.
    const Value* v = emval::property(object, name);
    return v != nullptr ? number(*v).value_or(fallback) : fallback;
  }
  std::optional<Point3> pointIn(const Value& object, std::string_view name) {
    const Value* v = emval::property(object, name);
    return v != nullptr ? point(*v) : std::nullopt;
  }

  Point3 point3(std::uint32_t tio, std::string_view name) {
    return point(field(tio, name)).value_or(Point3{});
  }
  double num(std::uint32_t tio, std::string_view name, double fallback = 0) {
    return number(field(tio, name)).value_or(fallback);
  }

  // Reads one entity and appends it to `out`. Each branch sets the type and the data; the shared
  // properties follow at the end. A branch that returns early adds nothing: either the entity is
  // reached through its owner, or it cannot be shown, in which case most branches count it under
  // its type in `unsupported`.
  void readEntity(std::uint32_t obj, EntityList& out) {
    std::string type = dxfName(obj);
    // LibreDWG names some types by their variant; the file format knows one name.
    std::string variant;
    if (type.starts_with("DIMENSION_")) {
      // The prefix "DIMENSION_" has ten characters, so "DIMENSION_ANG2LN" leaves "ANG2LN", which
      // readDimension uses to choose the definition points.
      variant = type.substr(10);
      type = "DIMENSION";
    } else if (type == "ARC_DIMENSION" || type == "LARGE_RADIAL_DIMENSION") {
      // Drawn through their blocks, as the other dimensions.
      variant = type == "ARC_DIMENSION" ? "ARC" : "LARGE_RADIAL";
      type = "DIMENSION";
    }
    // All kinds of vertex collapse into one name, which a branch below ignores. The polyline that
    // owns them finds them through ownedSubentities.
    if (type.starts_with("VERTEX_")) type = "VERTEX";
    const std::uint32_t tio = tioOf(obj);
    Entity e;
    if (type == "LINE") {
      e.type = EntityType::Line;
      e.data = LineData{point3(tio, "start"), point3(tio, "end")};
      extrusionOf(e, tio);
    } else if (type == "POINT") {
      e.type = EntityType::Point;
      e.data = PointData{Point3{num(tio, "x"), num(tio, "y"), num(tio, "z")}};
      extrusionOf(e, tio);
    } else if (type == "CIRCLE") {
      e.type = EntityType::Circle;
      e.data = CircleData{point3(tio, "center"), num(tio, "radius")};
      extrusionOf(e, tio);
    } else if (type == "ARC") {
      e.type = EntityType::Arc;
      // Arc angles are stored in degrees, whereas the ellipse below keeps its start and end in
      // radians. Code that handles both must not treat them alike.
      e.data = ArcData{point3(tio, "center"), num(tio, "radius"), degrees(num(tio, "start_angle")),
                       degrees(num(tio, "end_angle"))};
      extrusionOf(e, tio);
    } else if (type == "ELLIPSE") {
      e.type = EntityType::Ellipse;
      e.data = EllipseData{point3(tio, "center"), point3(tio, "sm_axis"), num(tio, "axis_ratio", 1),
                           num(tio, "start_angle"), num(tio, "end_angle", 2 * std::numbers::pi)};
      extrusionOf(e, tio);
    } else if (type == "LWPOLYLINE") {
      e.type = EntityType::Polyline;
      e.data = readLwPolyline(tio);
      extrusionOf(e, tio);
    } else if (type == "POLYLINE_PFACE") {
      e.type = EntityType::Mesh;
      e.data = readPolyface(obj);
    } else if (type == "POLYLINE_MESH") {
      e.type = EntityType::Mesh;
      e.data = readPolygonMesh(obj, tio);
    } else if (type == "POLYLINE_2D" || type == "POLYLINE_3D") {
      e.type = EntityType::Polyline;
      PolylineData p = readPolyline(obj, tio);
      // The vertices of a 3D polyline are already in world coordinates, so an extrusion direction
      // applies only to the flat kind. The data is moved into the entity afterwards because this
      // test still reads it.
      if (!p.is3d.value_or(false)) extrusionOf(e, tio);
      e.data = std::move(p);
    } else if (type == "TEXT" || type == "ATTDEF") {
      e.type = type == "TEXT" ? EntityType::Text : EntityType::Attdef;
      e.data = readText(tio, type != "TEXT", e);
      extrusionOf(e, tio);
    } else if (type == "MTEXT") {
      e.type = EntityType::MText;
      e.data = readMText(tio);
      extrusionOf(e, tio);
    } else if (type == "INSERT") {
      e.type = EntityType::Insert;
      e.data = readInsert(obj, tio);
      extrusionOf(e, tio);
    } else if (type == "DIMENSION") {
      e.type = EntityType::Dimension;
      e.data = readDimension(tio, variant);
      extrusionOf(e, tio);
    } else if (type == "SOLID" || type == "TRACE" || type == "3DFACE") {
      e.type = type == "SOLID"   ? EntityType::Solid
               : type == "TRACE" ? EntityType::Trace
                                 : EntityType::Face3d;
      FaceData f;
      const double elevation = num(tio, "elevation");
      for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = "corner" + std::to_string(i + 1);
        auto p = point(field(tio, name));
        // A missing corner repeats the one before it, so a face with three readable corners ends
        // as a triangle whose last two points coincide. Only a missing first corner falls back to
        // the origin.
        f.points[i] = p ? *p : (i > 0 ? f.points[i - 1] : Point3{});
        // Corners of solids and traces are flat and take their height from the elevation; those of
        // a 3D face have a z of their own. A repeated corner already carries the height of the one
        // it copies.
        if (e.type != EntityType::Face3d && p) f.points[i].z = elevation;
      }
      if (e.type == EntityType::Face3d) {
        f.edgeFlags = toInt32(num(tio, "invis_flags"));
      } else {
        extrusionOf(e, tio);
      }
      e.data = f;
    } else if (type == "IMAGE") {
      // As the DXF reader does: the raster is never shown and is counted as such; its frame
      // shows where it lies.
      m_drawing.unsupported[type] += 1;
      const Point3 origin = point3(tio, "pt0");
      const Point3 u = point3(tio, "uvec");
      const Point3 v = point3(tio, "vvec");
      const Point3 size = point3(tio, "image_size");
      auto frame = imageFrame(origin, u, v, size.x, size.y);
      // The image was counted above in any case; without a usable frame nothing is drawn for it.
      if (!frame) return;
      e.type = EntityType::Polyline;
      e.data = std::move(*frame);
    } else if (type == "WIPEOUT") {
      // Read as the DXF reader reads it, and counted as it is until the mask is painted.
      m_drawing.unsupported[type] += 1;
      const Point3 origin = point3(tio, "pt0");
      const Point3 size = point3(tio, "image_size");
      std::vector<Point2> pixels;
      for (const Value& p :
           items(tio, "clip_verts", "num_clip_verts", "dwg_ptr_to_point2d_array")) {
        // Clip points that cannot be read are left out, and wipeoutPolygon receives whatever
        // remains, together with the boundary type and whether clipping is on.
        if (auto at = point(p)) pixels.push_back({at->x, at->y});
      }
      WipeoutData w;
      w.elevation = origin.z;
      w.display = toInt32(num(tio, "display_props"));
      w.polygon = wipeoutPolygon(origin, point3(tio, "uvec"), point3(tio, "vvec"), size.x, size.y,
                                 static_cast<std::int64_t>(num(tio, "clip_boundary_type")),
                                 num(tio, "clipping") != 0, std::move(pixels));
      e.type = EntityType::Wipeout;
      e.data = std::move(w);
    } else if (type == "MULTILEADER") {
      e.type = EntityType::MultiLeader;
      e.data = readMultiLeader(tio);
    } else if (type == "ACAD_TABLE") {
      // Drawn through its anonymous block, as the file format's reader does. From R2010 on
      // LibreDWG reads a table as its content alone: where it stands and which way it runs
      // come out as zeros, so the table is counted as not shown rather than drawn at the
      // origin.
      std::uint32_t header = refObject(field(tio, "block_header"));
      // The table's own reference takes precedence; the block found through the inserts lists is
      // used only when that reference is unset.
      if (const auto it = m_tableBlock.find(obj); header == 0 && it != m_tableBlock.end()) {
        header = it->second;
      }
      const std::string block = nameOf(header);
      // Both a block and a position are needed to draw the table. From R2010 on the second is
      // lacking, so the table is counted even if its block was found.
      if (block.empty() || !m_tablePlacement) {
        m_drawing.unsupported[type] += 1;
        return;
      }
      e.type = EntityType::Insert;
      InsertData ins;
      ins.block = block;
      ins.position = point3(tio, "ins_pt");
      // R2007 files give a direction of no unit length here (LibreDWG reads past the real
      // one); AutoCAD writes a unit vector, so anything else is taken as the default.
      Point3 direction = point(field(tio, "horiz_direction")).value_or(Point3{1, 0, 0});
      const double length = std::hypot(direction.x, direction.y, direction.z);
      if (!std::isfinite(length) || std::abs(length - 1) > 1e-6) direction = Point3{1, 0, 0};
      // The direction vector gives the angle: (0, 1, 0) turns the table by 90 degrees and the
      // default (1, 0, 0) by none.
      ins.rotation = degrees(std::atan2(direction.y, direction.x));
      e.data = std::move(ins);
    } else if (type == "SPLINE") {
      e.type = EntityType::Spline;
      e.data = readSpline(tio);
    } else if (type == "HATCH") {
      e.type = EntityType::Hatch;
      e.data = readHatch(tio);
      extrusionOf(e, tio);
    } else if (type == "LEADER") {
      e.type = EntityType::Leader;
      LeaderData l;
      for (const Value& p : items(tio, "points", "num_points", "dwg_ptr_to_point3d_array")) {
        if (auto at = point(p)) l.vertices.push_back(*at);
      }
      // A leader without this field keeps its arrowhead.
      l.arrow = integer(field(tio, "arrowhead_on")).value_or(1) != 0;
      e.data = std::move(l);
    } else if (type == "XLINE" || type == "RAY") {
      e.type = type == "XLINE" ? EntityType::XLine : EntityType::Ray;
      e.data = InfiniteLineData{point3(tio, "point"), point3(tio, "vector")};
    } else if (type == "MPOLYGON") {
      // Laid out as a hatch. A record whose loops cannot be read stays counted rather
      // than vanishing without a word.
      MPolygonData mp;
      mp.fill = readHatch(tio);
      // Replaces what readHatch decided, because there a gradient counts as solid as well, while
      // here only the solid flag does.
      mp.fill.solid = integer(field(tio, "is_solid_fill")).value_or(0) != 0;
      const DwgColor fill = dwgColorOf(field(tio, "hatch_color"));
      if (fill.index) mp.fillColor = toInt32(static_cast<double>(*fill.index));
      mp.fillTrueColor = fill.trueColor;
      // readHatch adds one loop for each path it gets, so an empty list means that the module
      // delivered no paths.
      if (mp.fill.loops.empty()) {
        m_drawing.unsupported[type] += 1;
        return;
      }
      e.type = EntityType::MPolygon;
      e.data = std::move(mp);
      extrusionOf(e, tio);
    } else if (type == "HELIX") {
      // Its curve, as a spline; counted when that cannot be read.
      SplineData sp = readSpline(tio);
      // Either set of points is enough to draw the curve, so the helix is given up only when both
      // are empty.
      if (sp.controlPoints.empty() && sp.fitPoints.empty()) {
        m_drawing.unsupported[type] += 1;
        return;
      }
      e.type = EntityType::Spline;
      e.data = std::move(sp);
    } else if (type == "TOLERANCE") {
      e.type = EntityType::Tolerance;
      e.data = ToleranceData{text(field(tio, "text_value")).value_or(""), point3(tio, "ins_pt"),
                             point(field(tio, "x_direction")).value_or(Point3{1, 0, 0})};
      extrusionOf(e, tio);
    } else if (type == "MLINE") {
      e.type = EntityType::MLine;
      e.data = readMLine(tio);
    } else if (type == "VIEWPORT") {
      e.type = EntityType::Viewport;
      e.data = readViewport(tio);
    } else if (type == "VERTEX" || type == "SEQEND" || type == "ATTRIB" || type == "BLOCK" ||
               type == "ENDBLK") {
      // These produce nothing of their own. Vertices and attributes are read through the polyline
      // or insert that owns them, and the others only mark where a sequence or a block starts or
      // ends.
      return;
    } else {
      // Counted per type name, so that the user can be told what is not shown.
      if (!type.empty()) m_drawing.unsupported[type] += 1;
      return;
    }
    makeCommon(e, tio);
    out.push_back(std::move(e));
  }

  PolylineData readLwPolyline(std::uint32_t tio) {
    PolylineData p;
    const auto points = items(tio, "points", "num_points", "dwg_ptr_to_point2d_array");
    const auto bulges = items(tio, "bulges", "num_bulges", "dwg_ptr_to_double_array");
    // Start and end width pairs: two doubles each, read in place.
    const std::uint32_t widths = pointer(field(tio, "widths"));
    const auto numWidths = integer(field(tio, "num_widths")).value_or(0);
    p.vertices.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      PolylineVertex v;
      if (auto pt = point(points[i])) {
        v.x = pt->x;
        v.y = pt->y;
      }
      // The bulge and width arrays may be shorter than the list of points. Vertices past their end
      // have a bulge of 0 and no widths.
      if (i < bulges.size()) v.bulge = number(bulges[i]).value_or(0);
      if (widths != 0 && static_cast<std::int64_t>(i) < numWidths) {
        // Each pair takes 16 bytes, so vertex 2 has its start width at `widths` + 32 and its end
        // width at `widths` + 40. The sum is formed in 64 bits to let the test below see an
        // address past the 32-bit range, which would otherwise wrap round to a low one.
        const std::uint64_t at = std::uint64_t{widths} + 16 * i;
        if (at + 16 <= 0xFFFF'FFFFu) {
          VertexWidths& w = p.widthsOf(i);
          w.start = m_web.loadDouble(static_cast<std::uint32_t>(at));
          w.end = m_web.loadDouble(static_cast<std::uint32_t>(at + 8));
        }
      }
      p.vertices.push_back(v);
    }
    const auto flag = integer(field(tio, "flag")).value_or(0);
    // Closed is bit 512 for this entity, unlike the older polylines in readPolyline, where it is
    // bit 1.
    p.closed = (flag & 512) != 0;
    // A constant width of 0 is the same as having none, so the field stays unset.
    if (const double width = num(tio, "const_width"); width != 0) p.constantWidth = width;
    p.elevation = num(tio, "elevation");
    return p;
  }

  PolylineData readPolyline(std::uint32_t obj, std::uint32_t tio) {
    PolylineData p;
    const auto flags = integer(field(tio, "flag")).value_or(0);
    p.is3d = dxfName(obj) == "POLYLINE_3D";
    p.closed = (flags & 1) != 0;
    for (const std::uint32_t sub : ownedSubentities(obj)) {
      if (dxfName(sub).starts_with("VERTEX_")) {
        const std::uint32_t vt = tioOf(sub);
        const auto vflags = integer(field(vt, "flag")).value_or(0);
        // Bit 16 marks the control points of a spline-fitted polyline. They are not on the curve,
        // so drawing them would add stray corners.
        if ((vflags & 16) == 0) {
          PolylineVertex v;
          const Point3 at = point3(vt, "point");
          v.x = at.x;
          v.y = at.y;
          v.bulge = num(vt, "bulge");
          // p.vertices.size() is the index this vertex is about to get, so the widths have to be
          // stored before push_back. Only vertices that carry a width field get an entry.
          if (auto s = number(field(vt, "start_width"))) p.widthsOf(p.vertices.size()).start = s;
          if (auto s = number(field(vt, "end_width"))) p.widthsOf(p.vertices.size()).end = s;
          p.vertices.push_back(v);
        }
      }
    }
    // The polyline's default widths make a constant width only when both are equal and not 0: 2
    // and 2 give 2, while 2 and 3 leave it unset.
    if (const double start = num(tio, "start_width");
        start != 0 && start == num(tio, "end_width")) {
      p.constantWidth = start;
    }
    p.elevation = num(tio, "elevation");
    return p;
  }

  // The records a polyline or an insertion owns (vertices, attributes), in order; the walk
  // is bounded, and a damaged chain that loops ends where it meets a record again.
  std::vector<std::uint32_t> ownedSubentities(std::uint32_t obj) {
    std::vector<std::uint32_t> owned;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t sub = pointer(m_web.call("get_first_owned_subentity", {obj}));
    // insert reports false for a record met before, which ends the loop without adding it again.
    while (sub != 0 && owned.size() < 50'000'000 && seen.insert(sub).second) {
      owned.push_back(sub);
      sub = pointer(m_web.call("get_next_owned_subentity", {obj, sub}));
    }
    return owned;
  }

  MeshData readPolygonMesh(std::uint32_t obj, std::uint32_t tio) {
    std::vector<Point3> points;
    for (const std::uint32_t sub : ownedSubentities(obj)) {
      // The vertices are passed on as one flat list in chain order; polygonMesh arranges them with
      // the help of the two counts.
      if (dxfName(sub).starts_with("VERTEX_")) points.push_back(point3(tioOf(sub), "point"));
    }
    const auto flags = integer(field(tio, "flag")).value_or(0);
    // Bit 1 closes the mesh in the M direction and bit 32 in the N direction.
    return polygonMesh(points, integer(field(tio, "num_m_verts")).value_or(0),
                       integer(field(tio, "num_n_verts")).value_or(0), (flags & 1) != 0,
                       (flags & 32) != 0);
  }

  // Positions and faces come mixed in one chain and are told apart by type. Faces refer to
  // positions by number, so they are only collected here and resolved by polyfaceMesh once all
  // positions are known.
  MeshData readPolyface(std::uint32_t obj) {
    std::vector<Point3> positions;
    std::vector<PolyfaceFace> faces;
    for (const std::uint32_t sub : ownedSubentities(obj)) {
      const std::string type = dxfName(sub);
      const std::uint32_t vt = tioOf(sub);
      if (type == "VERTEX_PFACE") {
        positions.push_back(point3(vt, "point"));
      } else if (type == "VERTEX_PFACE_FACE") {
        PolyfaceFace face{};
        const Value indices = field(vt, "vertind");
        if (const emval::Array* a = emval::asArray(indices)) {
          // Indices are passed on as they stand, sign included. Unused places remain 0, so a
          // triangle fills three and leaves the last at 0.
          for (std::size_t i = 0; i < face.size() && i < a->items.size(); ++i) {
            face[i] = integer(a->items[i]).value_or(0);
          }
        }
        faces.push_back(face);
      }
    }
    return polyfaceMesh(positions, faces);
  }

  // A field of a structure inside a record (LibreDWG's "subclass"), at `at` in the module.
  Value subField(std::uint32_t at, std::string_view subclass, std::string_view name) {
    if (at == 0) return emval::Undefined{};
    return unwrap(m_web.call("dwg_dynapi_subclass_value", {at, subclass, name}));
  }
  // Where the `index`-th element of an array of `stride`-byte structures starting at
  // `first` lies; 0 when that is outside the module's 32-bit memory.
  static std::uint32_t element(std::uint32_t first, std::int64_t stride, std::int64_t index) {
    // With `first` 4096 and a stride of 64, element 3 lies at 4288. A null array or a size that
    // sizeOf could not find also gives 0, on which the callers' loops stop.
    const std::int64_t at = std::int64_t{first} + index * stride;
    return first != 0 && stride > 0 && at <= 0xFFFF'FFFF ? static_cast<std::uint32_t>(at) : 0;
  }
  // A text field of a structure inside an object. The module hands those over as UTF-16
  // whatever the drawing's version; before R2007 they are bytes in the drawing's code page,
  // read here from where the field points.
  std::optional<std::string> subText(std::uint32_t at, std::string_view subclass,
                                     std::string_view name) {
    if (at == 0) return std::nullopt;
    if (m_wideTexts) return text(subField(at, subclass, name));
    const auto offset = integer(m_web.call("dwg_dynapi_subclass_field_offset", {subclass, name}));
    // The sum is formed in 64 bits and tested before it is narrowed, so a bad offset cannot wrap
    // round to some unrelated address.
    if (!offset || *offset < 0 || std::int64_t{at} + *offset > 0xFFFF'FFFF) return std::nullopt;
    // The field holds a pointer to the characters, not the characters themselves, so it takes two
    // loads: the pointer first, then the string it leads to. A null pointer means no text.
    const auto pointer = m_web.loadU32(static_cast<std::uint32_t>(at + *offset));
    if (!pointer || *pointer == 0) return std::nullopt;
    auto raw = m_web.loadCString(*pointer);
    if (!raw) return std::nullopt;
    return toUtf8(*raw);
  }
  std::int64_t sizeOf(std::string_view subclass) {
    // An unknown structure has size 0, which element turns into "no address".
    return integer(m_web.call("dwg_dynapi_subclass_size", {subclass})).value_or(0);
  }

  // A multileader keeps its geometry in an annotation context: leaders of lines of points,
  // and its text as an embedded MTEXT.
  MultiLeaderData readMultiLeader(std::uint32_t tio) {
    MultiLeaderData ml;
    const auto contextOffset =
        integer(m_web.call("dwg_dynapi_entity_field_offset", {tio, std::string_view("ctx")}));
    // The context is embedded in the record, so its address is the record's plus the field's
    // offset. Without a usable offset the multileader comes back empty.
    if (!contextOffset || *contextOffset <= 0 || tio + *contextOffset > 0xFFFF'FFFF) return ml;
    const auto context = static_cast<std::uint32_t>(tio + *contextOffset);
    constexpr std::string_view kContext = "MLEADER_AnnotContext";
    const double height = number(subField(context, kContext, "text_height")).value_or(0);
    // A height of 0 or less is not taken over, which leaves the default in place.
    if (height > 0) ml.textHeight = height;
    ml.arrowSize = number(subField(context, kContext, "arrow_size")).value_or(0);
    if (integer(subField(context, kContext, "has_content_txt")).value_or(0) != 0) {
      const auto contentOffset = integer(
          m_web.call("dwg_dynapi_subclass_field_offset", {kContext, std::string_view("content")}));
      if (contentOffset && *contentOffset > 0 && context + *contentOffset <= 0xFFFF'FFFF) {
        const auto content = static_cast<std::uint32_t>(context + *contentOffset);
        constexpr std::string_view kText = "MLEADER_Content_MText";
        ml.text = subText(content, kText, "default_text").value_or("");
        ml.textPosition = point(subField(content, kText, "location"));
        ml.textWidth = number(subField(content, kText, "width")).value_or(0);
        ml.textRotation = degrees(number(subField(content, kText, "rotation")).value_or(0));
      }
    }
    // Here an excessive count is cut to 100,000 and the walk goes on, unlike the point count
    // below, where more than a million discards the points.
    const auto leaders = std::min<std::int64_t>(
        integer(subField(context, kContext, "num_leaders")).value_or(0), 100'000);
    const std::uint32_t firstLeader = pointer(subField(context, kContext, "leaders"));
    const std::int64_t nodeSize = sizeOf("LEADER_Node");
    const std::int64_t lineSize = sizeOf("LEADER_Line");
    for (std::int64_t i = 0; i < leaders; ++i) {
      const std::uint32_t node = element(firstLeader, nodeSize, i);
      if (node == 0) break;
      // The lines stop short of the landing; the leader's own last point joins them to it.
      std::optional<Point3> landing;
      if (integer(subField(node, "LEADER_Node", "has_lastleaderlinepoint")).value_or(0) != 0) {
        landing = point(subField(node, "LEADER_Node", "lastleaderlinepoint"));
      }
      const auto lines = std::min<std::int64_t>(
          integer(subField(node, "LEADER_Node", "num_lines")).value_or(0), 100'000);
      const std::uint32_t firstLine = pointer(subField(node, "LEADER_Node", "lines"));
      for (std::int64_t j = 0; j < lines; ++j) {
        const std::uint32_t line = element(firstLine, lineSize, j);
        if (line == 0) break;
        const auto count = integer(subField(line, "LEADER_Line", "num_points")).value_or(0);
        const std::uint32_t points = pointer(subField(line, "LEADER_Line", "points"));
        std::vector<Point3> vertices;
        if (points != 0 && count > 0 && count <= 1'000'000) {
          const Value array =
              m_web.call("dwg_ptr_to_point3d_array", {points, static_cast<std::uint32_t>(count)});
          if (const emval::Array* a = emval::asArray(array)) {
            for (const Value& p : a->items) {
              // The points are flattened to z = 0, as is the landing point added after them.
              if (auto at = point(p)) vertices.push_back({at->x, at->y, 0});
            }
          }
        }
        if (landing) vertices.push_back({landing->x, landing->y, 0});
        // A leader needs two points to be a line. One point of its own plus the landing is enough;
        // a single point without a landing is dropped.
        if (vertices.size() >= 2) ml.leaders.push_back(std::move(vertices));
      }
    }
    return ml;
  }

  TextData readText(std::uint32_t tio, bool attribute, Entity& e) {
    TextData t;
    t.text = decodePercentCodes(text(field(tio, "text_value")).value_or(""));
    const auto ins = point(field(tio, "ins_pt")).value_or(Point3{});
    const double elevation = num(tio, "elevation");
    // The insertion point is flat; its height comes from the elevation, and the alignment point
    // gets the same one.
    t.position = {ins.x, ins.y, elevation};
    if (auto a = point(field(tio, "alignment_pt"))) t.alignPoint = Point3{a->x, a->y, elevation};
    t.height = num(tio, "height", 1);
    t.rotation = degrees(num(tio, "rotation"));
    const double wf = num(tio, "width_factor", 1);
    t.widthFactor = wf == 0 ? 1 : wf;
    t.oblique = degrees(num(tio, "oblique_angle"));
    const std::string style = nameOf(refObject(field(tio, "style")));
    if (!style.empty()) t.style = style;
    const auto h = integer(field(tio, "horiz_alignment")).value_or(0);
    // Values outside the known range, 0 to 5 here and 0 to 3 for the vertical alignment below, are
    // read as 0, the plain left and baseline case.
    t.hAlign = h >= 0 && h <= 5 ? static_cast<std::int32_t>(h) : 0;
    const auto v = integer(field(tio, "vert_alignment")).value_or(0);
    t.vAlign = v >= 0 && v <= 3 ? static_cast<std::int32_t>(v) : 0;
    t.generation = toInt32(num(tio, "generation"));
    // With both alignments at 0 the text stands at its insertion point and the second point has no
    // meaning. This has to wait until both alignments are read.
    if (t.hAlign == 0 && t.vAlign == 0) t.alignPoint.reset();
    if (attribute) {
      if (auto tag = text(field(tio, "tag"))) t.tag = std::move(*tag);
      if ((integer(field(tio, "flags")).value_or(0) & 1) != 0) e.invisible = true;
    }
    return t;
  }

  MTextData readMText(std::uint32_t tio) {
    MTextData m;
    // The formatting codes inside the text are left as they are; the percent codes that readText
    // decodes are not touched here either.
    m.text = text(field(tio, "text")).value_or("");
    m.position = point3(tio, "ins_pt");
    m.height = num(tio, "text_height", 1);
    m.width = num(tio, "rect_width");
    // The direction vector gives the rotation, (0, 1) being 90 degrees. A zero vector has no
    // direction, so the rotation keeps its default.
    if (auto d = point(field(tio, "x_axis_dir")); d && (d->x != 0 || d->y != 0)) {
      m.rotation = degrees(std::atan2(d->y, d->x));
    }
    m.attachment = toInt32(num(tio, "attachment", 1));
    const double spacing = num(tio, "linespace_factor", 1);
    m.lineSpacing = spacing == 0 ? 1 : spacing;
    const std::string style = nameOf(refObject(field(tio, "style")));
    if (!style.empty()) m.style = style;
    return m;
  }

  InsertData readInsert(std::uint32_t obj, std::uint32_t tio) {
    InsertData ins;
    // The name comes through the cache, so an insert of an anonymous block carries the numbered
    // name under which the block is stored.
    ins.block = nameOf(refObject(field(tio, "block_header")));
    ins.position = point3(tio, "ins_pt");
    ins.scale = point(field(tio, "scale")).value_or(Point3{1, 1, 1});
    ins.rotation = degrees(num(tio, "rotation"));
    // At least one column and one row, so that an insert with a count of 0 is still drawn once.
    ins.columns = std::max(1, toInt32(num(tio, "num_cols", 1)));
    ins.rows = std::max(1, toInt32(num(tio, "num_rows", 1)));
    ins.columnSpacing = num(tio, "col_spacing");
    ins.rowSpacing = num(tio, "row_spacing");
    if (integer(field(tio, "has_attribs")).value_or(0) != 0) {
      // The attributes hang on the insert as a chain of their own. They are kept inside it instead
      // of in the block's entity list, so completeLayers has to look for their layers here too.
      for (const std::uint32_t sub : ownedSubentities(obj)) {
        const std::string type = dxfName(sub);
        if (type == "ATTRIB" || type == "ATTDEF") {
          Entity a;
          a.type = type == "ATTRIB" ? EntityType::Attrib : EntityType::Attdef;
          const std::uint32_t at = tioOf(sub);
          a.data = readText(at, true, a);
          extrusionOf(a, at);
          makeCommon(a, at);
          ins.attribs.push_back(std::move(a));
        }
      }
    }
    return ins;
  }

  DimensionData readDimension(std::uint32_t tio, std::string_view variant) {
    DimensionData d;
    // The dimension names the block that holds its drawn lines and text, again as numbered by
    // nameBlocks.
    d.block = nameOf(refObject(field(tio, "block")));
    d.text = decodePercentCodes(text(field(tio, "user_text")).value_or(""));
    if (auto m = number(field(tio, "act_measurement"))) d.measurement = m;
    if (auto t = point(field(tio, "text_midpt"))) {
      d.textPosition = Point3{t->x, t->y, num(tio, "elevation")};
    }
    // The definition points in the order of the file format's codes 10, 13, 14, 15, 16.
    std::vector<std::string_view> names;
    // Each variant has its own names for the same positions. Those of the two-line angle begin
    // with the end of the second extension line, where the other variants have def_pt, and a
    // radius or diameter needs only two points.
    if (variant == "ORDINATE") {
      names = {"def_pt", "feature_location_pt", "leader_endpt"};
    } else if (variant == "ANG2LN") {
      names = {"xline2end_pt", "xline1start_pt", "xline1end_pt", "xline2start_pt"};
    } else if (variant == "ANG3PT" || variant == "ARC") {
      names = {"def_pt", "xline1_pt", "xline2_pt", "center_pt"};
    } else if (variant == "RADIUS" || variant == "DIAMETER") {
      names = {"def_pt", "first_arc_pt"};
    } else {
      names = {"def_pt", "xline1_pt", "xline2_pt"};
    }
    for (const std::string_view name : names) {
      if (auto p = point(field(tio, name))) d.defPoints.push_back(*p);
    }
    return d;
  }

  SplineData readSpline(std::uint32_t tio) {
    SplineData sp;
    sp.degree = toInt32(num(tio, "degree", 3));
    // Either sign of a closed curve is enough: bit 1 of the flag or the separate field.
    sp.closed = (integer(field(tio, "flag")).value_or(0) & 1) != 0 ||
                integer(field(tio, "closed_b")).value_or(0) != 0;
    for (const Value& k : items(tio, "knots", "num_knots", "dwg_ptr_to_double_array")) {
      sp.knots.push_back(number(k).value_or(0));
    }
    std::vector<double> weights;
    for (const Value& c : items(tio, "ctrl_pts", "num_ctrl_pts", "dwg_ptr_to_point4d_array")) {
      if (auto at = point(c)) sp.controlPoints.push_back(*at);
      if (const Value* w = emval::property(c, "w")) weights.push_back(number(*w).value_or(1));
    }
    // Weights belong to the control points by position, so they are used only when there is one
    // for each. Otherwise, or when the curve is not rational, the spline goes without.
    if (integer(field(tio, "rational")).value_or(0) != 0 &&
        weights.size() == sp.controlPoints.size()) {
      sp.weights = std::move(weights);
    }
    for (const Value& f : items(tio, "fit_pts", "num_fit_pts", "dwg_ptr_to_point3d_array")) {
      if (auto at = point(f)) sp.fitPoints.push_back(*at);
    }
    return sp;
  }

  // The multiline's own geometry; its style object is not read, so it is drawn from its
  // own element offsets in its own colour.
  MLineData readMLine(std::uint32_t tio) {
    MLineData ml;
    ml.scale = num(tio, "scale", 1);
    ml.flags = toInt32(static_cast<double>(integer(field(tio, "flags")).value_or(0)));
    for (const Value& v : items(tio, "verts", "num_verts", "dwg_ptr_to_mline_vertex_array")) {
      MLineVertex vertex;
      vertex.position = pointIn(v, "vertex").value_or(Point3{});
      vertex.direction = pointIn(v, "vertex_direction").value_or(Point3{});
      vertex.miter = pointIn(v, "miter_direction").value_or(Point3{});
      if (const emval::Array* lines = asArrayIn(v, "lines")) {
        for (const Value& line : lines->items) {
          // An entry is added for each line even when its parameters cannot be read, so that the
          // position in `elements` still matches the element's number in the style. The reference
          // is used only before the next emplace_back, which may move the entries.
          std::vector<double>& params = vertex.elements.emplace_back();
          if (const emval::Array* parms = asArrayIn(line, "segparms")) {
            for (const Value& p : parms->items) params.push_back(number(p).value_or(0));
          }
        }
      }
      ml.vertices.push_back(std::move(vertex));
    }
    return ml;
  }

  HatchData readHatch(std::uint32_t tio) {
    HatchData h;
    h.elevation = num(tio, "elevation");
    // A gradient cannot be told from a solid fill afterwards; both set the same flag.
    h.solid = integer(field(tio, "is_solid_fill")).value_or(0) != 0 ||
              integer(field(tio, "is_gradient_fill")).value_or(0) != 0;
    h.patternAngle = degrees(num(tio, "angle"));
    const double scale = num(tio, "scale_spacing", 1);
    h.patternScale = scale == 0 ? 1 : scale;
    for (const Value& path : items(tio, "paths", "num_paths", "dwg_ptr_to_hatch_path_array")) {
      HatchLoop loop;
      const auto flag = static_cast<std::int64_t>(numberIn(path, "flag"));
      // Bit 2 marks a boundary given as a polyline with bulges; otherwise it is a list of separate
      // edges. Exactly one of the two is set on each loop, possibly as an empty list.
      if ((flag & 2) != 0) {
        std::vector<PolylineVertex> vertices;
        if (const emval::Array* pts = asArrayIn(path, "polyline_paths")) {
          for (const Value& p : pts->items) {
            PolylineVertex v;
            if (auto at = pointIn(p, "point")) {
              v.x = at->x;
              v.y = at->y;
            }
            v.bulge = numberIn(p, "bulge");
            vertices.push_back(v);
          }
        }
        loop.polyline = std::move(vertices);
      } else {
        std::vector<HatchEdge> edges;
        if (const emval::Array* segs = asArrayIn(path, "segs")) {
          for (const Value& seg : segs->items) {
            // An edge of an unknown kind is left out and the rest of the loop is kept.
            if (auto edge = hatchEdge(seg)) edges.push_back(std::move(*edge));
          }
        }
        loop.edges = std::move(edges);
      }
      h.loops.push_back(std::move(loop));
    }
    for (const Value& line :
         items(tio, "deflines", "num_deflines", "dwg_ptr_to_hatch_defline_array")) {
      HatchPatternLine pl;
      // Each pattern line has an angle in degrees, a base point, the offset to the next parallel
      // line and its dashes, which may be none for an unbroken line.
      pl.angle = degrees(numberIn(line, "angle"));
      if (auto p = pointIn(line, "pt0")) pl.base = {p->x, p->y};
      if (auto p = pointIn(line, "offset")) pl.offset = {p->x, p->y};
      if (const emval::Array* dashes = asArrayIn(line, "dashes")) {
        for (const Value& d : dashes->items) pl.dashes.push_back(number(d).value_or(0));
      }
      h.patternLines.push_back(std::move(pl));
    }
    return h;
  }

  static const emval::Array* asArrayIn(const Value& object, std::string_view name) {
    const Value* v = emval::property(object, name);
    return v != nullptr ? emval::asArray(*v) : nullptr;
  }

  std::optional<HatchEdge> hatchEdge(const Value& seg) {
    // A missing curve type reads as 0 and, like any value outside 1 to 4, gives no edge.
    switch (static_cast<int>(numberIn(seg, "curve_type"))) {
      case 1: {
        const Point3 a = pointIn(seg, "first_endpoint").value_or(Point3{});
        const Point3 b = pointIn(seg, "second_endpoint").value_or(Point3{});
        return HatchLineEdge{a.x, a.y, b.x, b.y};
      }
      case 2: {
        const Point3 c = pointIn(seg, "center").value_or(Point3{});
        return HatchArcEdge{c.x,
                            c.y,
                            numberIn(seg, "radius"),
                            degrees(numberIn(seg, "start_angle")),
                            degrees(numberIn(seg, "end_angle")),
                            numberIn(seg, "is_ccw") != 0};
      }
      case 3: {
        const Point3 c = pointIn(seg, "center").value_or(Point3{});
        // The point gives the end of the major axis relative to the centre, so its length is the
        // long radius; the ratio scales that to the short one. The angles are in degrees here,
        // unlike those of the ELLIPSE entity.
        const Point3 m = pointIn(seg, "endpoint").value_or(Point3{});
        return HatchEllipseEdge{c.x,
                                c.y,
                                m.x,
                                m.y,
                                numberIn(seg, "minor_major_ratio", 1),
                                degrees(numberIn(seg, "start_angle")),
                                degrees(numberIn(seg, "end_angle")),
                                numberIn(seg, "is_ccw") != 0};
      }
      case 4: {
        HatchSplineEdge sp;
        sp.degree = static_cast<std::int32_t>(numberIn(seg, "degree", 3));
        if (const emval::Array* knots = asArrayIn(seg, "knots")) {
          for (const Value& k : knots->items) sp.knots.push_back(number(k).value_or(0));
        }
        std::vector<double> weights;
        if (const emval::Array* cps = asArrayIn(seg, "control_points")) {
          for (const Value& c : cps->items) {
            // A control point may be a structure with a `point` inside or be a point itself. Both
            // shapes are tried before the origin is used, and each item adds one point and one
            // weight, which keeps the two lists equally long.
            const Point3 p = pointIn(c, "point").value_or(point(c).value_or(Point3{}));
            sp.controlPoints.push_back({p.x, p.y});
            weights.push_back(numberIn(c, "weight", 1));
          }
        }
        if (numberIn(seg, "is_rational") != 0) sp.weights = std::move(weights);
        if (const emval::Array* fit = asArrayIn(seg, "fitpts")) {
          std::vector<Point2> fitPoints;
          for (const Value& f : fit->items) {
            if (auto p = point(f)) fitPoints.push_back({p->x, p->y});
          }
          // Fit points are set only when some were read, so that an empty list is not mistaken for
          // a curve that has them.
          if (!fitPoints.empty()) sp.fitPoints = std::move(fitPoints);
        }
        return sp;
      }
      default: return std::nullopt;
    }
  }

  ViewportData readViewport(std::uint32_t tio) {
    ViewportData vp;
    vp.center = point3(tio, "center");
    vp.width = num(tio, "width");
    vp.height = num(tio, "height");
    // A record without these fields counts as viewport 2, switched on.
    vp.id = toInt32(num(tio, "id", 2));
    vp.status = toInt32(num(tio, "on_off", 1));
    if (auto c = point(field(tio, "VIEWCTR"))) vp.viewCenter = {c->x, c->y};
    vp.viewTarget = point3(tio, "view_target");
    vp.viewHeight = num(tio, "VIEWSIZE", 1);
    vp.twist = degrees(num(tio, "twist_angle"));
    for (const std::uint32_t layer : objectsOf(tio, "frozen_layers", "num_frozen_layers")) {
      // Layers are noted by handle in the form handleOf gives, the same that readLayer stores in
      // the layer, so the two can be compared directly.
      if (auto handle = handleOf(layer)) vp.frozenLayerHandles.push_back(std::move(*handle));
    }
    return vp;
  }

  // Makes sure that each layer an entity or an insert's attribute refers to exists in the table,
  // for files whose layer record is missing or unreadable. A list shared between a layout and a
  // block is visited twice, which does no harm, since addLayer skips layers already present.
  void completeLayers() {
    auto visit = [this](const EntityList& list) {
      for (const Entity& e : list) {
        addLayer(e.layer);
        if (const auto* insert = e.asIf<InsertData>()) {
          for (const Entity& a : insert->attribs) addLayer(a.layer);
        }
      }
    };
    for (const Layout& l : m_drawing.layouts) visit(*l.entities);
    for (const auto& [key, block] : m_drawing.blocks) visit(*block.entities);
  }

  void addLayer(const std::string& name) {
    if (!m_drawing.layers.contains(name)) m_drawing.layers.set(name, defaultLayer(name));
  }

  // The module and the drawing belong to the caller and must outlive the converter.
  LibreDwgWeb& m_web;
  std::uint32_t m_dwg;
  Drawing& m_drawing;
  // Stays empty for an unknown code page, in which case texts are not decoded.
  std::optional<std::string_view> m_codePage;
  // Texts come as UTF-16 from R2007 on.
  bool m_wideTexts = false;
  // Lineweights exist from R2000 on; LibreDWG leaves what it finds in older files' records.
  bool m_lineweights = true;
  // Whether LibreDWG reads where a table stands (before R2010).
  bool m_tablePlacement = true;
  // Keyed by object address; for blocks it holds the final names given by nameBlocks.
  std::unordered_map<std::uint32_t, std::string> m_names;
  // Layer and linetype names, kept once for all the entities that carry them.
  NamePool m_sharedNames;
  // Tables by the block record that lists them among its inserts.
  std::unordered_map<std::uint32_t, std::uint32_t> m_tableBlock;
  // Entities by the record of the block that owns them, in the file's order.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_ownedBy;
};

}  // namespace

// Opens and converts one file. Failures come on two ways: `run` tells that the module itself
// failed, `error` that it ran but the file could not be read. The first is tested before the
// second, because after a module failure `error` may never have been set.
LoadResult<Drawing> readDwgWeb(const Bytes& dwg, const ModuleLimits& limits) {
  Drawing drawing = makeDrawing("DWG");
  std::optional<LoadError> error;
  const auto run = runLibreDwgWeb(dwg, limits, [&](LibreDwgWeb& web) {
    const Value result = web.call("dwg_read_file", {kWebInputPath});
    // A result without an `error` property counts as flags 0; whether there is a drawing is judged
    // separately from the data pointer.
    const auto flags =
        static_cast<std::uint32_t>(emval::asNumber(emval::property(result, "error") != nullptr
                                                       ? *emval::property(result, "error")
                                                       : Value(0.0))
                                       .value_or(0));
    const Value* data = emval::property(result, "data");
    const auto dwgPointer = data != nullptr ? emval::asNumber(*data).value_or(0) : 0;
    error = readFlagError(flags, dwgPointer > 0);
    // The converter must not start on a null drawing pointer, and readFlagError reports one even
    // when the flags are 0.
    if (error) return;
    // The conversion runs inside the callback because every address it uses points into the memory
    // of this module instance.
    Converter(web, static_cast<std::uint32_t>(dwgPointer), drawing).run();
    if (auto warning = readFlagWarning(flags); !warning.empty()) {
      drawing.warnings.push_back(std::move(warning));
    }
  });
  if (!run) {
    // Running out of memory is reported as a file too large, a module that did not start as an
    // internal fault, and any other failure while it ran as a corrupted file.
    if (run.error().outOfMemory) return std::unexpected(LoadError{LoadErrorCode::tooLarge, {}});
    if (run.error().notStarted) {
      return std::unexpected(LoadError{LoadErrorCode::internal,
                                       "LibreDWG se nepodařilo načíst: " + run.error().message});
    }
    return std::unexpected(LoadError{LoadErrorCode::corrupted, "LibreDWG: " + run.error().message});
  }
  if (error) return std::unexpected(std::move(*error));
  return drawing;
}

}  // namespace tavrin::loader::dwg
