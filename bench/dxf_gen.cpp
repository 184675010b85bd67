/*
 * Writes a made-up building drawing as a DXF tag stream, with its size set by a byte target or by
 * a quota per entity type. generateDrawing picks the text encoding and runs one Generator, which
 * emits the sections in file order in a single pass, so nothing already written can be corrected.
 * Handles that one section needs before another defines them are therefore reserved first. The
 * random source, the handle counter and the current site are shared by the methods, so adding,
 * dropping or moving a draw changes everything generated after it. Model space must come before
 * paper space, because the sheet's viewport looks at the last site used.
 */
#include "bench/dxf_gen.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::bench {

namespace {

using namespace std::string_view_literals;

// xoshiro256**, seeded through splitmix64: the standard distributions differ between
// library implementations, and a seed must give the same file with any of them.
class Rng {
 public:
  // The four state words are successive outputs of a counter that steps by an odd constant. The
  // mixing steps can be undone, so four different counters give four different words and at most
  // one of them is zero. That matters because xoshiro stays at zero for good if its whole state is
  // zero, and it makes a seed of 0 usable.
  explicit Rng(std::uint64_t seed) {
    for (auto& s : m_state) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      s = z ^ (z >> 31);
    }
  }

  // The result is computed from m_state[1] before the state moves on. The order of the xor lines
  // is part of the algorithm: each uses words that the lines above it have just changed, and t
  // must be saved before m_state[1] is overwritten.
  std::uint64_t next() noexcept {
    const std::uint64_t result = std::rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = std::rotl(m_state[3], 45);
    return result;
  }

  // Keeps the top 53 bits, as many as a double's significand holds, and scales them by 2^-53. The
  // conversion is exact and the result lies in [0, 1), so it can be 0 but not 1.
  double uniform() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double uniform(double a, double b) noexcept { return a + (b - a) * uniform(); }
  // Inclusive bounds.
  int between(int a, int b) noexcept {
    // b must not be below a, since b = a - 1 would give a modulus of zero. between(-1, 1) takes
    // next() modulo 3, giving 0 to 2, and shifts it to -1 to 1.
    return a + static_cast<int>(next() % static_cast<std::uint64_t>(b - a + 1));
  }
  // Uses up one draw whatever p is, so changing a probability leaves this call's share of the
  // random sequence the same; what the chosen branch then draws may still differ.
  bool chance(double p) noexcept { return uniform() < p; }
  template <typename T>
  const T& pick(std::span<const T> items) noexcept {
    // The span must not be empty, because its size is the modulus. The returned reference points
    // into the caller's array, so it is good for as long as that array is.
    return items[static_cast<std::size_t>(next() % items.size())];
  }

 private:
  std::array<std::uint64_t, 4> m_state{};
};

struct Vec2 {
  double x = 0;
  double y = 0;
};

Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}

// Degrees run counterclockwise from the x axis. Right angles are not exact: polar(90, 1000) has an
// x of about 6e-14 rather than 0, which disappears when coordinates are written with four
// decimals.
Vec2 polar(double degrees, double length) {
  const double r = degrees * std::numbers::pi / 180.0;
  return {std::cos(r) * length, std::sin(r) * length};
}

struct LayerSpec {
  std::string_view name;
  int color;
  std::string_view linetype;
  // In hundredths of a millimetre, as DXF stores it: 50 is 0.50 mm. Layer "0" passes -3, the DXF
  // value for the default weight.
  int lineweight;
  bool off = false;
  bool frozen = false;
  bool locked = false;
  // 0xRRGGBB, or -1 for none. Zero cannot mean none because it is a real colour, black.
  int trueColor = -1;
};

// Other code refers to these layers by name: the preferred-layer lists below, the block table, the
// paper sheet, writeLayer for the unplotted layer and insert for the door numbers. Nothing checks
// the match, so a rename has to be made in those places too. The linetypes must likewise be among
// those that tables() writes. Layer "0" is not listed; tables() adds it.
constexpr std::array kLayers{
    LayerSpec{"Zdi nosné", 7, "CONTINUOUS", 50},
    LayerSpec{"Zdi nenosné", 8, "CONTINUOUS", 35},
    LayerSpec{"Příčky", 9, "CONTINUOUS", 25},
    LayerSpec{"Osy", 1, "CENTER", 13},
    LayerSpec{"Kóty", 3, "CONTINUOUS", 18},
    LayerSpec{"Šrafy", 253, "CONTINUOUS", 9},
    LayerSpec{"Okna", 4, "CONTINUOUS", 25},
    LayerSpec{"Dveře", 30, "CONTINUOUS", 25},
    LayerSpec{"Schodiště", 6, "CONTINUOUS", 25},
    LayerSpec{"Nábytek", 42, "CONTINUOUS", 18},
    LayerSpec{"Zařizovací předměty", 140, "CONTINUOUS", 18},
    LayerSpec{"Popisy místností", 2, "CONTINUOUS", 25},
    LayerSpec{"Texty", 7, "CONTINUOUS", 18},
    LayerSpec{"Rastr", 251, "DASHED", 9, true},
    LayerSpec{"Stropní konstrukce", 5, "DASHED", 25},
    LayerSpec{"Překlady", 11, "DASHED", 18},
    LayerSpec{"Věnce", 12, "CONTINUOUS", 25},
    LayerSpec{"Sloupy", 7, "CONTINUOUS", 50, false, false, false, 0x804020},
    LayerSpec{"Základy", 34, "DASHED", 35},
    LayerSpec{"Izolace tepelná", 82, "CONTINUOUS", 13},
    LayerSpec{"Izolace hydro", 150, "DASHED", 13},
    LayerSpec{"Střecha", 14, "CONTINUOUS", 35},
    LayerSpec{"Krov", 32, "CONTINUOUS", 25, false, true},
    LayerSpec{"Klempířské prvky", 161, "CONTINUOUS", 18},
    LayerSpec{"Zámečnické prvky", 171, "CONTINUOUS", 18},
    LayerSpec{"Elektro silnoproud", 10, "CONTINUOUS", 18, false, false, false, 0xE02010},
    LayerSpec{"Elektro slaboproud", 210, "DASHED", 13},
    LayerSpec{"Zdravotechnika", 130, "CONTINUOUS", 18},
    LayerSpec{"Kanalizace", 40, "DASHED", 25},
    LayerSpec{"Vodovod", 150, "CONTINUOUS", 18},
    LayerSpec{"Plynovod", 50, "DASHED", 18, false, true},
    LayerSpec{"Vytápění", 20, "CONTINUOUS", 18},
    LayerSpec{"Vzduchotechnika", 92, "CONTINUOUS", 18, true},
    LayerSpec{"Požární bezpečnost", 1, "DASHED", 35, false, false, true},
    LayerSpec{"Terén původní", 33, "DASHED", 18},
    LayerSpec{"Terén upravený", 94, "CONTINUOUS", 25},
    LayerSpec{"Komunikace", 8, "CONTINUOUS", 35},
    LayerSpec{"Zeleň", 96, "CONTINUOUS", 18, false, false, false, 0x2E8B57},
    LayerSpec{"Oplocení", 35, "DASHED", 25},
    LayerSpec{"Inženýrské sítě", 200, "DASHED", 25},
    LayerSpec{"Hranice pozemků", 1, "CENTER", 35},
    LayerSpec{"Výškové kóty", 3, "CONTINUOUS", 18},
    LayerSpec{"Řezy", 7, "CENTER", 50},
    LayerSpec{"Pohledy", 7, "CONTINUOUS", 25},
    LayerSpec{"Detaily", 7, "CONTINUOUS", 25, false, true, true},
    LayerSpec{"Razítko", 7, "CONTINUOUS", 35},
    LayerSpec{"Výkres rám", 7, "CONTINUOUS", 70},
    LayerSpec{"Pomocné čáry", 254, "DASHED", 9, true},
    LayerSpec{"Neplatné", 250, "CONTINUOUS", 9, true, true},
    LayerSpec{"Ústřední topení", 22, "CONTINUOUS", 18},
};

// Layers each kind of content mostly goes to (the rest is spread over all of them).
constexpr std::array kLineLayers{"Zdi nosné"sv, "Zdi nenosné"sv, "Příčky"sv,      "Osy"sv,
                                 "Kóty"sv,      "Komunikace"sv,  "Pomocné čáry"sv};
constexpr std::array kPolylineLayers{"Zdi nosné"sv, "Hranice pozemků"sv, "Terén upravený"sv,
                                     "Střecha"sv,   "Izolace tepelná"sv, "Oplocení"sv};
constexpr std::array kCurveLayers{"Zeleň"sv, "Sloupy"sv, "Zdravotechnika"sv, "Elektro silnoproud"sv,
                                  "Kanalizace"sv};
constexpr std::array kTextLayers{"Popisy místností"sv, "Texty"sv, "Kóty"sv, "Výškové kóty"sv};
constexpr std::array kHatchLayers{"Šrafy"sv, "Zdi nosné"sv, "Izolace tepelná"sv,
                                  "Terén upravený"sv};

constexpr std::array kRoomNames{
    "Obývací pokoj"sv,   "Kuchyň"sv,    "Ložnice"sv,
    "Koupelna"sv,        "Chodba"sv,    "Šatna"sv,
    "Dětský pokoj"sv,    "Pracovna"sv,  "Technická místnost"sv,
    "Zádveří"sv,         "WC"sv,        "Spíž"sv,
    "Garáž"sv,           "Schodiště"sv, "Terasa"sv,
    "Úklidová komora"sv,
};

constexpr std::array kPhrases{
    "Příliš žluťoučký kůň úpěl ďábelské ódy"sv,
    "Stávající konstrukce – ponechat"sv,
    "Nová příčka z pórobetonu tl. 100 mm"sv,
    "Podlaha: keramická dlažba, lepidlo, anhydrit 50 mm"sv,
    "Zateplení EPS 160 mm, omítka silikonová"sv,
    "Střešní okno 780×1180"sv,
    "Pozor – vedení NN v zemi!"sv,
    "Úprava terénu dle sadových úprav"sv,
    "Ocelový nosník HEB 200, 2× nátěr"sv,
    "Komín Schiedel UNI %%c200"sv,
};

constexpr std::array kMTextSentences{
    "Stavba: Rodinný dům Horní Lhota, parc. č. 1234/5"sv,
    "Investor: Jan Novák, Šumavská 15, 602 00 Brno"sv,
    "Všechny rozměry ověřit na stavbě před zahájením prací."sv,
    "Nosné zdivo z keramických tvárnic tl. 300 mm na maltu pro tenké spáry."sv,
    "Stropní konstrukce: železobetonová deska tl. 200 mm, beton C25/30, ocel B500B."sv,
    "Hydroizolace spodní stavby: asfaltové pásy 2× s nosnou vložkou ze skleněné tkaniny."sv,
    "Výplně otvorů: plastová okna s izolačním trojsklem, Uw max. 0,8 W/m2K."sv,
    "Odvodnění střechy do dešťové kanalizace se vsakovacím objektem na pozemku."sv,
    "Požárně bezpečnostní řešení viz samostatná příloha D.1.3."sv,
    "Před betonáží překontrolovat polohu prostupů pro TZB."sv,
    "Ťukání do ďábelských úchytů nepřípustné; šroubovat výhradně nerezovými vruty."sv,
};

// In MTEXT codes, braces limit how far a change reaches and a semicolon ends a code that takes a
// value. \f sets the font with its bold and italic flags, \L and \l switch underlining on and off,
// \H1.5x scales the height, \C sets the colour and \S1/2; stacks a fraction. The backslashes are
// doubled for C++ only.
constexpr std::array kMTextHeadings{
    "{\\fArial|b1|i0|c238|p34;TECHNICKÁ ZPRÁVA}"sv,
    "{\\fArial|b1|i0|c238|p34;\\LPoznámky\\l}"sv,
    "{\\fArial|b0|i1|c238|p34;Skladba podlahy P1}"sv,
    "\\A1;{\\H1.5x;Legenda materiálů}"sv,
    "{\\C1;Upozornění:} \\S1/2;"sv,
};

constexpr double kArea = 100'000'000.0;  // 100 km in millimetres
constexpr double kSiteHalf = 25'000.0;   // one building and its surroundings
constexpr double kMargin = 60'000.0;     // keeps every entity inside the area

enum class BlockKind : std::uint8_t {
  Door,
  DoubleDoor,
  Window,
  TableRect,
  TableRound,
  Chair,
  Bed,
  Wardrobe,
  Sofa,
  Toilet,
  Basin,
  Bathtub,
  Shower,
  Kitchen,
  Column,
  Tree,
  North,
  TitleBlock,
};

// One description serves two entities: the ATTDEF inside the block definition and the ATTRIB that
// insert() writes after a reference. The position is in the block's own coordinates, so insert()
// has to scale and turn it.
struct AttDef {
  std::string_view tag;
  std::string_view prompt;
  std::string_view value;
  Vec2 at;
  double height;
};

constexpr std::array kDoorAttribs{AttDef{"CISLO", "Číslo dveří", "D01", {200, 400}, 150}};
constexpr std::array kTitleAttribs{
    AttDef{"NAZEV", "Název výkresu", "Půdorys 1.NP", {5, 40}, 5},
    AttDef{"CISLO_VYKRESU", "Číslo výkresu", "D.1.1-03", {125, 40}, 3.5},
    AttDef{"MERITKO", "Měřítko", "1:100", {125, 28}, 3.5},
    AttDef{"DATUM", "Datum", "12/2024", {125, 16}, 3.5},
    AttDef{"KRESLIL", "Kreslil", "Ing. Petr Dvořák", {5, 16}, 3.5},
};

// The size is the one dimension that blockContent varies, such as a door's width or a table's
// diameter; its other measures are fixed there. The attribute span points at the constant arrays
// above, which live as long as the program.
struct BlockSpec {
  std::string_view name;
  BlockKind kind;
  double size;
  std::string_view layer;
  std::span<const AttDef> attribs;
};

// The title block must stay last. randomInsert draws an index up to size() - 2 and paperSpace
// inserts size() - 1: with 21 blocks, model space uses 0 to 19 and the sheet uses 20. A new block
// therefore goes anywhere before it.
const std::array kBlocks{
    BlockSpec{"Dveře 800", BlockKind::Door, 800, "Dveře", kDoorAttribs},
    BlockSpec{"Dveře 900", BlockKind::Door, 900, "Dveře", kDoorAttribs},
    BlockSpec{"Dveře dvoukřídlé 1600", BlockKind::DoubleDoor, 1600, "Dveře", kDoorAttribs},
    BlockSpec{"Okno 1200", BlockKind::Window, 1200, "Okna", {}},
    BlockSpec{"Okno 1500", BlockKind::Window, 1500, "Okna", {}},
    BlockSpec{"Okno 2400", BlockKind::Window, 2400, "Okna", {}},
    BlockSpec{"Stůl jídelní", BlockKind::TableRect, 1600, "Nábytek", {}},
    BlockSpec{"Stůl kulatý", BlockKind::TableRound, 1000, "Nábytek", {}},
    BlockSpec{"Židle", BlockKind::Chair, 450, "Nábytek", {}},
    BlockSpec{"Postel dvoulůžko", BlockKind::Bed, 1800, "Nábytek", {}},
    BlockSpec{"Skříň 600", BlockKind::Wardrobe, 600, "Nábytek", {}},
    BlockSpec{"Pohovka", BlockKind::Sofa, 2200, "Nábytek", {}},
    BlockSpec{"WC", BlockKind::Toilet, 400, "Zařizovací předměty", {}},
    BlockSpec{"Umyvadlo", BlockKind::Basin, 600, "Zařizovací předměty", {}},
    BlockSpec{"Vana", BlockKind::Bathtub, 1700, "Zařizovací předměty", {}},
    BlockSpec{"Sprchový kout", BlockKind::Shower, 900, "Zařizovací předměty", {}},
    BlockSpec{"Kuchyňská linka", BlockKind::Kitchen, 2400, "Nábytek", {}},
    BlockSpec{"Sloup 300", BlockKind::Column, 300, "Sloupy", {}},
    BlockSpec{"Strom", BlockKind::Tree, 3000, "Zeleň", {}},
    BlockSpec{"Značka sever", BlockKind::North, 1000, "Texty", {}},
    BlockSpec{"Razítko", BlockKind::TitleBlock, 180, "Razítko", kTitleAttribs},
};

constexpr std::string_view kPaperLayout = "Výkres A1";

struct Vertex {
  Vec2 p;
  // Shapes the segment from this vertex to the next one. It is the tangent of a quarter of the
  // arc's angle, positive when the arc runs counterclockwise: 0 is straight, 0.4142 a quarter
  // circle and 1 a half circle.
  double bulge = 0;
};

// Who an entity belongs to, and where it is counted (nowhere for block content).
struct Owner {
  std::uint64_t handle = 0;
  bool paper = false;
  // A null map also switches off the random property overrides in entityBegin, so entities written
  // under such an owner take no random numbers there.
  std::map<std::string, std::size_t>* counts = nullptr;
};

// With edges set, hatchLoop builds the outline from min and max and ignores the polyline. An outer
// loop needs min and max in both cases, because hatch() derives its pixel size from them; a
// polyline hole can leave them at zero.
struct LoopShape {
  std::vector<Vertex> polyline;  // closed polyline boundary, or
  bool edges = false;            // a rectangle whose top side is a half circle
  Vec2 min;
  Vec2 max;
};

// Size of what follows the model-space entities (paper space, OBJECTS, EOF), so the
// entity loop can stop in time to hit the target.
constexpr std::uint64_t kTailBytes = 9'000;

// Good for one run: the handle counter, the random state and the statistics carry on from where
// they are, and run() moves the statistics out. It keeps references to the options and the stream,
// so both must outlive it.
class Generator {
 public:
  Generator(const GenOptions& options, TagStream& out)
      : m_options(options), m_rng(options.seed), m_out(out) {}

  GenStats run() {
    // Must come before any section, since the tables already point to layouts and plot style
    // objects that are written near the end of the file.
    allocateFixedHandles();
    header();
    classes();
    tables();
    blocks();
    // Model and paper entities share one ENTITIES section. They are told apart by their owner
    // handle and by group 67, which entityBegin adds for paper space.
    section("ENTITIES");
    modelSpace();
    paperSpace();
    endSection();
    objects();
    m_out.str(0, "EOF");
    // Read after EOF so that the totals cover the whole file.
    m_stats.tagCount = m_out.tagCount();
    m_stats.textBytes = m_out.textBytes();
    m_stats.paperLayoutName = std::string(kPaperLayout);
    // m_stats is a member, so a plain return would copy its maps; the move hands them over and
    // leaves this object spent.
    return std::move(m_stats);
  }

 private:
  std::uint64_t newHandle() { return m_nextHandle++; }

  // Takes 19 handles, 0x10 to 0x22, then one per block record, 0x23 to 0x37 for 21 blocks.
  // Whatever is written later draws from 0x38 on. An object whose handle is reserved here must be
  // written with that handle and not with a new one, or the references to it would lead nowhere.
  void allocateFixedHandles() {
    for (auto* h :
         {&m_hBlockRecordTable, &m_hLayerTable, &m_hStyleTable, &m_hLtypeTable, &m_hViewTable,
          &m_hUcsTable, &m_hVportTable, &m_hAppidTable, &m_hDimstyleTable, &m_hRootDict,
          &m_hGroupDict, &m_hPlotStyleDict, &m_hPlaceholder, &m_hLayoutDict, &m_hModelRecord,
          &m_hPaperRecord, &m_hModelLayout, &m_hPaperLayout, &m_hStandardStyle}) {
      *h = newHandle();
    }
    // Runs parallel to kBlocks: entry i is the record of block i, used both in the BLOCK_RECORD
    // table and as the owner of that block's content.
    m_blockRecordHandles.resize(kBlocks.size());
    for (auto& h : m_blockRecordHandles) h = newHandle();
  }

  // --- tag helpers -----------------------------------------------------------------

  void section(std::string_view name) {
    m_out.str(0, "SECTION");
    m_out.str(2, name);
  }
  void endSection() { m_out.str(0, "ENDSEC"); }

  // DXF keeps the axes of a point ten codes apart, so code 11 gives x under 11, y under 21 and z
  // under 31. The drawing is flat, hence the fixed z.
  void point(std::int32_t code, Vec2 p, int decimals = 4) {
    m_out.real(code, p.x, decimals);
    m_out.real(code + 10, p.y, decimals);
    m_out.str(code + 20, "0.0");
  }
  // For places where DXF takes a 2D point, such as LWPOLYLINE vertices and hatch boundaries, which
  // have no z group.
  void point2(std::int32_t code, Vec2 p, int decimals = 4) {
    m_out.real(code, p.x, decimals);
    m_out.real(code + 10, p.y, decimals);
  }
  void variable(std::string_view name) { m_out.str(9, name); }

  // The two 102 groups form a bracket and have to stay paired around the handles they enclose.
  void reactors(std::uint64_t owner) {
    m_out.str(102, "{ACAD_REACTORS");
    m_out.handle(330, owner);
    m_out.str(102, "}");
  }

  // --- HEADER ----------------------------------------------------------------------

  void header() {
    section("HEADER");
    variable("$ACADVER");
    // The same string decides the text encoding in generateDrawing, so the version stated here and
    // the bytes of the text agree.
    m_out.str(1, m_options.version);
    variable("$ACADMAINTVER");
    m_out.integer(70, 6);
    variable("$DWGCODEPAGE");
    m_out.str(3, "ANSI_1250");
    variable("$INSBASE");
    point(10, {0, 0});
    variable("$EXTMIN");
    point(10, {0, 0});
    variable("$EXTMAX");
    point(10, {kArea, kArea});
    variable("$LIMMIN");
    point2(10, {0, 0});
    variable("$LIMMAX");
    point2(10, {kArea, kArea});
    variable("$ORTHOMODE");
    m_out.integer(70, 1);
    variable("$LTSCALE");
    m_out.real(40, 100.0);
    variable("$TEXTSTYLE");
    m_out.str(7, "Standard");
    variable("$CLAYER");
    m_out.str(8, "0");
    variable("$DIMSCALE");
    m_out.real(40, 100.0);
    variable("$LUNITS");
    m_out.integer(70, 2);
    variable("$LUPREC");
    m_out.integer(70, 4);
    variable("$PDMODE");
    m_out.integer(70, 0);
    variable("$PDSIZE");
    m_out.real(40, 0.0);
    variable("$TDCREATE");
    // A fixed Julian date instead of the clock, so the time of a run does not show in the file.
    m_out.exact(40, 2460658.4367361111);
    variable("$CELWEIGHT");
    m_out.integer(370, -1);
    variable("$ENDCAPS");
    m_out.integer(280, 0);
    variable("$INSUNITS");
    m_out.integer(70, 4);
    variable("$MEASUREMENT");
    m_out.integer(70, 1);
    variable("$PROJECTNAME");
    m_out.str(1, "Rodinný dům Horní Lhota");
    variable("$HANDSEED");
    // Each entity spends at least 60 bytes of text and no entity of a quota takes more
    // than eight handles (an insertion with its attributes), so this bound is never reached.
    std::uint64_t quotaTotal = 0;
    for (const auto& [type, count] : m_options.quota) quotaTotal += count;
    m_out.handle(5,
                 0x1000 + (m_options.quota.empty() ? m_options.targetBytes / 60 : quotaTotal * 8));
    endSection();
  }

  void classes() {
    section("CLASSES");
    struct ClassSpec {
      std::string_view dxfName, cppName;
      int entity;
    };
    // Group 281 tells entity classes (1) from object classes (0), which is why the last two
    // entries differ from the first three.
    for (const ClassSpec& c :
         {ClassSpec{"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", 0},
          ClassSpec{"ACDBPLACEHOLDER", "AcDbPlaceHolder", 0}, ClassSpec{"LAYOUT", "AcDbLayout", 0},
          ClassSpec{"LWPOLYLINE", "AcDbPolyline", 1}, ClassSpec{"HATCH", "AcDbHatch", 1}}) {
      m_out.str(0, "CLASS");
      m_out.str(1, c.dxfName);
      m_out.str(2, c.cppName);
      m_out.str(3, "ObjectDBX Classes");
      m_out.integer(90, 0);
      m_out.integer(280, 0);
      m_out.integer(281, c.entity);
    }
    endSection();
  }

  // --- TABLES ----------------------------------------------------------------------

  void tableBegin(std::string_view name, std::uint64_t handle, std::size_t count) {
    // The record count goes out ahead of the records, so the caller must know it beforehand and
    // then write that many. The table's handle is one of the reserved ones, because its records
    // name it as their owner.
    m_out.str(0, "TABLE");
    m_out.str(2, name);
    m_out.handle(5, handle);
    m_out.str(330, "0");
    m_out.str(100, "AcDbSymbolTable");
    m_out.integer(70, static_cast<std::int64_t>(count));
  }
  void tableEnd() { m_out.str(0, "ENDTAB"); }

  // Takes a new handle from the counter. Records that others point to, such as the Standard text
  // style and the block records, need their reserved handle and write these groups themselves.
  void recordBegin(std::string_view type, std::uint64_t owner, std::string_view subclass) {
    m_out.str(0, type);
    m_out.handle(5, newHandle());
    m_out.handle(330, owner);
    m_out.str(100, "AcDbSymbolTableRecord");
    m_out.str(100, subclass);
  }

  void tables() {
    section("TABLES");

    tableBegin("VPORT", m_hVportTable, 1);
    recordBegin("VPORT", m_hVportTable, "AcDbViewportTableRecord");
    m_out.str(2, "*Active");
    m_out.integer(70, 0);
    point2(10, {0, 0});
    point2(11, {1, 1});
    // The view is centred on the area, and its height below is 1.05 times the area's: 105,000,000
    // against 100,000,000, which leaves 2,500,000 mm free above and below.
    point2(12, {kArea / 2, kArea / 2});
    point2(13, {0, 0});
    point2(14, {10, 10});
    point2(15, {10, 10});
    point(16, {0, 0});
    m_out.real(36, 1.0);
    point(17, {0, 0});
    m_out.real(40, kArea * 1.05);
    m_out.exact(41, 1.7894736842105263);
    m_out.real(42, 50.0);
    m_out.real(43, 0.0);
    m_out.real(44, 0.0);
    m_out.real(50, 0.0);
    m_out.real(51, 0.0);
    m_out.integer(71, 0);
    m_out.integer(72, 1000);
    m_out.integer(73, 1);
    m_out.integer(74, 3);
    m_out.integer(75, 0);
    m_out.integer(76, 0);
    m_out.integer(77, 0);
    m_out.integer(78, 0);
    m_out.integer(281, 0);
    m_out.integer(65, 1);
    for (const std::int32_t axis : {110, 111, 112}) {
      m_out.real(axis, 0.0);
      m_out.real(axis + 10, axis == 112 ? 1.0 : 0.0);
      m_out.real(axis + 20, axis == 111 ? 1.0 : 0.0);
    }
    m_out.integer(79, 0);
    m_out.real(146, 0.0);
    tableEnd();

    struct LtypeSpec {
      std::string_view name, description;
      // A positive length is a drawn dash and a negative one a gap. The first `count` entries are
      // used, so a pattern can have at most four parts.
      std::array<double, 4> dashes;
      int count;
    };
    const std::array ltypes{LtypeSpec{"ByBlock", "", {}, 0}, LtypeSpec{"ByLayer", "", {}, 0},
                            LtypeSpec{"CONTINUOUS", "Solid line", {}, 0},
                            LtypeSpec{"DASHED", "__ __ __ __ __ __ __ __", {12, -6, 0, 0}, 2},
                            LtypeSpec{"CENTER", "____ _ ____ _ ____ _ ____", {32, -6, 6, -6}, 4}};
    tableBegin("LTYPE", m_hLtypeTable, ltypes.size());
    for (const LtypeSpec& lt : ltypes) {
      recordBegin("LTYPE", m_hLtypeTable, "AcDbLinetypeTableRecord");
      m_out.str(2, lt.name);
      m_out.integer(70, 0);
      m_out.str(3, lt.description);
      m_out.integer(72, 65);
      m_out.integer(73, lt.count);
      double total = 0;
      // Group 40 is the length of one repeat, with gaps counted as positive: 12 + 6 = 18 for
      // DASHED and 32 + 6 + 6 + 6 = 50 for CENTER.
      for (int i = 0; i < lt.count; ++i) total += std::abs(lt.dashes[static_cast<std::size_t>(i)]);
      m_out.real(40, total);
      for (int i = 0; i < lt.count; ++i) {
        m_out.real(49, lt.dashes[static_cast<std::size_t>(i)]);
        m_out.integer(74, 0);
      }
    }
    tableEnd();

    // One more than kLayers holds, for layer "0" written first: 50 + 1 = 51. The layer count in
    // the statistics follows the same rule.
    tableBegin("LAYER", m_hLayerTable, kLayers.size() + 1);
    writeLayer(LayerSpec{"0", 7, "CONTINUOUS", -3});
    for (const LayerSpec& l : kLayers) writeLayer(l);
    tableEnd();
    m_stats.layerCount = kLayers.size() + 1;

    tableBegin("STYLE", m_hStyleTable, 3);
    struct StyleSpec {
      std::string_view name, font;
      double width;
      std::string_view ttfFamily;
    };
    for (const StyleSpec& s :
         {StyleSpec{"Standard", "txt", 1.0, ""}, StyleSpec{"Popisy", "arial.ttf", 0.8, "Arial"},
          StyleSpec{"Kóty", "isocp.shx", 1.0, ""}}) {
      m_out.str(0, "STYLE");
      // Standard gets the reserved handle because the dimension style further down refers to it
      // through group 340.
      m_out.handle(5, s.name == "Standard" ? m_hStandardStyle : newHandle());
      m_out.handle(330, m_hStyleTable);
      m_out.str(100, "AcDbSymbolTableRecord");
      m_out.str(100, "AcDbTextStyleTableRecord");
      m_out.str(2, s.name);
      m_out.integer(70, 0);
      // A height of 0 means the style does not fix one, so each text's own height applies.
      m_out.real(40, 0.0);
      m_out.real(41, s.width);
      m_out.real(50, 0.0);
      m_out.integer(71, 0);
      m_out.real(42, 250.0);
      m_out.str(3, s.font);
      m_out.str(4, "");
      if (!s.ttfFamily.empty()) {
        // TrueType styles name their family in extended data; 34 = variable pitch, swiss.
        m_out.str(1001, "ACAD");
        m_out.str(1000, s.ttfFamily);
        m_out.integer(1071, 34);
      }
    }
    tableEnd();

    tableBegin("VIEW", m_hViewTable, 0);
    tableEnd();
    tableBegin("UCS", m_hUcsTable, 0);
    tableEnd();

    tableBegin("APPID", m_hAppidTable, 1);
    recordBegin("APPID", m_hAppidTable, "AcDbRegAppTableRecord");
    m_out.str(2, "ACAD");
    m_out.integer(70, 0);
    tableEnd();

    tableBegin("DIMSTYLE", m_hDimstyleTable, 1);
    // The DIMSTYLE table has a subclass marker of its own on top of the one from tableBegin, and
    // it has to come before the first record.
    m_out.str(100, "AcDbDimStyleTable");
    m_out.integer(71, 0);
    // Dimension styles carry their handle under 105, not 5.
    m_out.str(0, "DIMSTYLE");
    m_out.handle(105, newHandle());
    m_out.handle(330, m_hDimstyleTable);
    m_out.str(100, "AcDbSymbolTableRecord");
    m_out.str(100, "AcDbDimStyleTableRecord");
    m_out.str(2, "Standard");
    m_out.integer(70, 0);
    m_out.real(40, 100.0);
    m_out.real(41, 2.5);
    m_out.real(42, 0.625);
    m_out.real(43, 3.75);
    m_out.real(44, 1.25);
    m_out.real(140, 2.5);
    m_out.real(141, 2.5);
    m_out.real(147, 0.625);
    m_out.integer(77, 1);
    m_out.integer(271, 0);
    m_out.integer(277, 2);
    m_out.handle(340, m_hStandardStyle);
    tableEnd();

    // The two extra records are model and paper space. They are tied to their layouts in both
    // directions: group 340 here, and the closing 330 in layout().
    tableBegin("BLOCK_RECORD", m_hBlockRecordTable, kBlocks.size() + 2);
    writeBlockRecord(m_hModelRecord, "*Model_Space", m_hModelLayout);
    writeBlockRecord(m_hPaperRecord, "*Paper_Space", m_hPaperLayout);
    for (std::size_t i = 0; i < kBlocks.size(); ++i) {
      writeBlockRecord(m_blockRecordHandles[i], kBlocks[i].name, 0);
    }
    tableEnd();

    endSection();
  }

  void writeLayer(const LayerSpec& l) {
    recordBegin("LAYER", m_hLayerTable, "AcDbLayerTableRecord");
    m_out.str(2, l.name);
    // Bit 1 is frozen and bit 4 locked, so a layer with both gets 5. Being off is not a flag here;
    // it shows in the sign of the colour.
    m_out.integer(70, (l.frozen ? 1 : 0) | (l.locked ? 4 : 0));
    // A layer that is off stores its colour negated.
    m_out.integer(62, l.off ? -l.color : l.color);
    // The true colour is added to the indexed colour and does not replace it: 0x804020 is written
    // as 8405024 beside group 62. The test is against 0 so that black would still be written.
    if (l.trueColor >= 0) m_out.integer(420, l.trueColor);
    m_out.str(6, l.linetype);
    if (l.name == "Pomocné čáry") m_out.integer(290, 0);  // not plotted
    m_out.integer(370, l.lineweight);
    // Refers to the placeholder object that objects() enters as the "Normal" plot style.
    m_out.handle(390, m_hPlaceholder);
  }

  void writeBlockRecord(std::uint64_t handle, std::string_view name, std::uint64_t layout) {
    m_out.str(0, "BLOCK_RECORD");
    m_out.handle(5, handle);
    m_out.handle(330, m_hBlockRecordTable);
    m_out.str(100, "AcDbSymbolTableRecord");
    m_out.str(100, "AcDbBlockTableRecord");
    m_out.str(2, name);
    // Zero stands for a block without a layout, which is the case for everything but model and
    // paper space.
    if (layout != 0) {
      m_out.handle(340, layout);
    } else {
      m_out.str(340, "0");
    }
  }

  // --- BLOCKS ----------------------------------------------------------------------

  void blockBegin(std::uint64_t record, std::string_view name, bool paper) {
    m_out.str(0, "BLOCK");
    m_out.handle(5, newHandle());
    m_out.handle(330, record);
    m_out.str(100, "AcDbEntity");
    if (paper) m_out.integer(67, 1);
    m_out.str(8, "0");
    m_out.str(100, "AcDbBlockBegin");
    m_out.str(2, name);
    m_out.integer(70, 0);
    point(10, {0, 0});
    m_out.str(3, name);
    m_out.str(1, "");
  }

  void blockEnd(std::uint64_t record, bool paper) {
    m_out.str(0, "ENDBLK");
    m_out.handle(5, newHandle());
    m_out.handle(330, record);
    m_out.str(100, "AcDbEntity");
    if (paper) m_out.integer(67, 1);
    m_out.str(8, "0");
    m_out.str(100, "AcDbBlockEnd");
  }

  void blocks() {
    section("BLOCKS");
    // The two space blocks stay empty here; their content goes to the ENTITIES section and names
    // the same records as its owner.
    blockBegin(m_hModelRecord, "*Model_Space", false);
    blockEnd(m_hModelRecord, false);
    blockBegin(m_hPaperRecord, "*Paper_Space", true);
    blockEnd(m_hPaperRecord, true);
    for (std::size_t i = 0; i < kBlocks.size(); ++i) {
      // Without a counts map the content is left out of the statistics and draws no random
      // numbers, so the block definitions are the same for any seed.
      const Owner owner{m_blockRecordHandles[i], false, nullptr};
      blockBegin(owner.handle, kBlocks[i].name, false);
      blockContent(kBlocks[i], owner);
      blockEnd(owner.handle, false);
    }
    m_stats.blockCount = kBlocks.size() + 2;
    endSection();
  }

  // Corners go counterclockwise from (x0, y0) when x0 < x1 and y0 < y1. The first corner is not
  // repeated, so the caller has to mark the outline closed.
  static std::vector<Vertex> rect(double x0, double y0, double x1, double y1) {
    return {{{x0, y0}}, {{x1, y0}}, {{x1, y1}}, {{x0, y1}}};
  }

  // Block geometry in millimetres around the insertion point, on layer "0" so inserts
  // take their layer, with a few BYBLOCK colours as real libraries have.
  void blockContent(const BlockSpec& b, const Owner& o) {
    const double s = b.size;
    const std::string_view l = "0";
    switch (b.kind) {
      case BlockKind::Door:
        // The leaf stands open along y and the arc is the path of its edge: for an 800 mm door,
        // from (800, 0) round the hinge at the origin to (0, 800). The two 60 mm squares are the
        // jambs.
        line(o, l, {0, 0}, {0, s});
        arc(o, l, {0, 0}, s, 0, 90);
        lwpolyline(o, l, rect(-60, -60, 0, 0), true);
        lwpolyline(o, l, rect(s, -60, s + 60, 0), true);
        break;
      case BlockKind::DoubleDoor:
        line(o, l, {0, 0}, {0, s / 2});
        line(o, l, {s, 0}, {s, s / 2});
        arc(o, l, {0, 0}, s / 2, 0, 90);
        arc(o, l, {s, 0}, s / 2, 90, 180);
        break;
      case BlockKind::Window:
        lwpolyline(o, l, rect(0, 0, s, 300), true);
        line(o, l, {0, 130}, {s, 130});
        line(o, l, {0, 170}, {s, 170});
        line(o, l, {-40, 300}, {s + 40, 300});
        break;
      case BlockKind::TableRect:
        // 0.4142 is tan(22.5°), a quarter circle. From (s, 0) to (s + 100, 100) it gives a corner
        // of radius 100, and it bows outwards because the outline runs counterclockwise.
        lwpolyline(o, l,
                   {{{0, 0}},
                    {{s, 0}, 0.4142135623730951},
                    {{s + 100, 100}},
                    {{s + 100, 800}, 0.4142135623730951},
                    {{s, 900}},
                    {{0, 900}}},
                   true);
        break;
      case BlockKind::TableRound:
        circle(o, l, {0, 0}, s / 2);
        circle(o, l, {0, 0}, s / 2 - 30);
        break;
      case BlockKind::Chair:
        lwpolyline(o, l, rect(0, 0, s, s), true);
        // The curved back. Its two long sides run in opposite directions, so the bulges need
        // opposite signs to bow the same way. The rise is bulge times half the chord: 0.2 × 225 =
        // 45 mm for the 450 mm chair.
        lwpolyline(o, l, {{{0, s}, -0.2}, {{s, s}}, {{s, s + 60}, 0.2}, {{0, s + 60}}}, true);
        break;
      case BlockKind::Bed:
        lwpolyline(o, l, rect(0, 0, s, 2000), true);
        lwpolyline(o, l, rect(100, 1650, s / 2 - 50, 1900), true);
        lwpolyline(o, l, rect(s / 2 + 50, 1650, s - 100, 1900), true);
        line(o, l, {0, 1500}, {s, 1500});
        break;
      case BlockKind::Wardrobe:
        lwpolyline(o, l, rect(0, 0, s, 600), true);
        line(o, l, {0, 0}, {s, 600});
        line(o, l, {s, 0}, {0, 600});
        break;
      case BlockKind::Sofa:
        // A bulge of 1 turns the 200 mm front of each arm into a half circle of radius 100.
        lwpolyline(o, l,
                   {{{0, 0}},
                    {{s, 0}},
                    {{s, 900}, 1},
                    {{s - 200, 900}},
                    {{s - 200, 250}},
                    {{200, 250}},
                    {{200, 900}, 1},
                    {{0, 900}}},
                   true);
        break;
      case BlockKind::Toilet:
        lwpolyline(o, l, rect(0, 0, s, 180), true);
        // The bowl ends in a half circle across its width of s - 80: at s = 400 the radius is 160,
        // so it reaches from y = 450 to y = 610.
        lwpolyline(o, l, {{{40, 180}}, {{s - 40, 180}}, {{s - 40, 450}, 1}, {{40, 450}}}, true);
        break;
      case BlockKind::Basin:
        lwpolyline(o, l, rect(0, 0, s, 450), true);
        arc(o, l, {s / 2, 250}, 180, 180, 360);
        line(o, l, {s / 2 - 180, 250}, {s / 2 + 180, 250});
        circle(o, l, {s / 2, 200}, 20);
        break;
      case BlockKind::Bathtub:
        lwpolyline(o, l, rect(0, 0, s, 750), true);
        lwpolyline(o, l,
                   {{{80, 80}, 0.4142135623730951},
                    {{s - 80, 80}},
                    {{s - 80, 670}},
                    {{80, 670}, 0.4142135623730951}},
                   true);
        circle(o, l, {s - 200, 375}, 25);
        break;
      case BlockKind::Shower:
        lwpolyline(o, l, rect(0, 0, s, s), true);
        line(o, l, {0, 0}, {s, s});
        line(o, l, {s, 0}, {0, s});
        circle(o, l, {s / 2, s / 2}, 50);
        break;
      case BlockKind::Kitchen:
        lwpolyline(o, l, rect(0, 0, s, 600), true);
        lwpolyline(o, l, rect(200, 100, 800, 500), true);
        // k % 2 picks the column and k / 2 the row, which puts the four rings at x = 1300 and 1600
        // and y = 200 and 450.
        for (int k = 0; k < 4; ++k) {
          circle(o, l, {1300.0 + 300.0 * (k % 2), 200.0 + 250.0 * (k / 2)}, 90);
        }
        break;
      case BlockKind::Column: {
        lwpolyline(o, l, rect(-s / 2, -s / 2, s / 2, s / 2), true);
        LoopShape shape;
        shape.polyline = rect(-s / 2, -s / 2, s / 2, s / 2);
        shape.min = {-s / 2, -s / 2};
        shape.max = {s / 2, s / 2};
        // A solid fill, so the pattern angle and scale passed here are not written. The seed point
        // is the column's centre.
        hatch(o, l, shape, true, 0, 1, {0, 0});
        break;
      }
      case BlockKind::Tree:
        circle(o, l, {0, 0}, s / 2);
        // Half circles spaced 45° apart on the crown, each with its open side outwards: for k = 0
        // the arc runs from 90° to 270°, the side facing the trunk. For k = 7 the angles are 405°
        // and 585°, which angle() brings back to 45° and 225°.
        for (int k = 0; k < 8; ++k)
          arc(o, l, polar(45.0 * k, s / 2), s / 5, 45.0 * k + 90, 45.0 * k + 270);
        break;
      case BlockKind::North:
        circle(o, l, {0, 0}, s / 2);
        lwpolyline(o, l, {{{0, s / 2}}, {{s / 6, -s / 3}}, {{0, -s / 6}}, {{-s / 6, -s / 3}}},
                   true);
        text(o, l, {-s / 10, s / 2 + 100}, "S", s / 4, 0, "Standard");
        break;
      case BlockKind::TitleBlock:
        // Unlike the other blocks, this one is measured in millimetres of paper, since it is
        // placed on the sheet at scale 1.
        lwpolyline(o, l, rect(0, 0, s, 60), true);
        line(o, l, {120, 0}, {120, 60});
        line(o, l, {0, 30}, {s, 30});
        text(o, l, {125, 52}, "Tavrin s.r.o., projekční kancelář", 2.5, 0, "Popisy");
        break;
    }
    for (const AttDef& a : b.attribs) {
      entityBegin("ATTDEF", o, l);
      m_out.str(100, "AcDbText");
      point(10, a.at);
      m_out.real(40, a.height);
      m_out.str(1, a.value);
      m_out.str(7, "Popisy");
      m_out.str(100, "AcDbAttributeDefinition");
      m_out.str(3, a.prompt);
      m_out.str(2, a.tag);
      m_out.integer(70, 0);
    }
  }

  // --- entities --------------------------------------------------------------------

  void entityBegin(std::string_view type, const Owner& o, std::string_view layer,
                   std::uint64_t handle = 0) {
    // A handle of 0 asks for a new one. insert() passes its own, because the attributes that
    // follow must name it as their owner.
    m_out.str(0, type);
    m_out.handle(5, handle != 0 ? handle : newHandle());
    m_out.handle(330, o.handle);
    m_out.str(100, "AcDbEntity");
    if (o.paper) m_out.integer(67, 1);
    m_out.str(8, layer);
    // One draw decides on at most one override: 6 % get a colour, 3 % a linetype split evenly
    // between DASHED and CENTER, 2 % a lineweight, and the other 89 % follow their layer. These
    // tags belong to the common entity part, so they must come before the entity's own subclass
    // marker.
    if (o.counts != nullptr) {
      ++(*o.counts)[std::string(type)];
      // Overrides of the layer's properties, as often as drawings have them.
      const double r = m_rng.uniform();
      if (r < 0.06) {
        m_out.integer(62, m_rng.between(1, 255));
      } else if (r < 0.09) {
        m_out.str(6, r < 0.075 ? "DASHED" : "CENTER");
      } else if (r < 0.11) {
        m_out.integer(370, m_rng.pick(std::span<const int>(kLineweights)));
      }
    }
  }
  static constexpr std::array kLineweights{13, 18, 25, 35, 50, 70};

  void line(const Owner& o, std::string_view layer, Vec2 a, Vec2 b) {
    entityBegin("LINE", o, layer);
    m_out.str(100, "AcDbLine");
    point(10, a);
    point(11, b);
  }

  void circle(const Owner& o, std::string_view layer, Vec2 c, double r) {
    entityBegin("CIRCLE", o, layer);
    m_out.str(100, "AcDbCircle");
    point(10, c);
    m_out.real(40, r);
  }

  // Runs counterclockwise from start to end, in degrees. The end may exceed 360, since angle()
  // folds it: a start of 270 with a sweep of 90 ends at 0. The centre and radius belong to the
  // AcDbCircle part and the angles to AcDbArc, in that order.
  void arc(const Owner& o, std::string_view layer, Vec2 c, double r, double start, double end) {
    entityBegin("ARC", o, layer);
    m_out.str(100, "AcDbCircle");
    point(10, c);
    m_out.real(40, r);
    m_out.str(100, "AcDbArc");
    angle(50, start);
    angle(51, end);
  }

  // Angles in [0, 360), printed short when whole.
  void angle(std::int32_t code, double degrees) {
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its argument, so -30 stays -30 and needs a full turn added to become
    // 330.
    if (degrees < 0) degrees += 360.0;
    if (degrees == std::floor(degrees)) {
      m_out.real(code, degrees, 1);
    } else {
      m_out.exact(code, degrees);
    }
  }

  void lwpolyline(const Owner& o, std::string_view layer, const std::vector<Vertex>& vertices,
                  bool closed, double width = 0) {
    entityBegin("LWPOLYLINE", o, layer);
    m_out.str(100, "AcDbPolyline");
    m_out.integer(90, static_cast<std::int64_t>(vertices.size()));
    m_out.integer(70, closed ? 1 : 0);
    m_out.real(43, width);
    for (const Vertex& v : vertices) {
      point2(10, v.p);
      // Belongs to the vertex written just before it, so it must follow that point. Leaving it out
      // means a straight segment.
      if (v.bulge != 0) m_out.exact(42, v.bulge);
    }
  }

  void text(const Owner& o, std::string_view layer, Vec2 at, std::string_view value, double height,
            double rotation, std::string_view style, int hAlign = 0) {
    entityBegin("TEXT", o, layer);
    m_out.str(100, "AcDbText");
    point(10, at);
    m_out.real(40, height);
    m_out.str(1, value);
    if (rotation != 0) angle(50, rotation);
    if (style != "Standard") m_out.str(7, style);
    // A text that is not left-aligned takes its position from the second point, group 11, so that
    // has to be written along with the alignment code.
    if (hAlign != 0) {
      m_out.integer(72, hAlign);
      point(11, at);
    }
    // The repeated marker is intended: TEXT has two parts of this name, and the vertical
    // alignment, group 73, belongs to the second.
    m_out.str(100, "AcDbText");
    if (hAlign != 0) m_out.integer(73, 2);
  }

  void mtext(const Owner& o, std::string_view layer, Vec2 at, std::string_view value, double height,
             double width) {
    entityBegin("MTEXT", o, layer);
    m_out.str(100, "AcDbMText");
    point(10, at);
    m_out.real(40, height);
    m_out.real(41, width);
    // The attachment point is drawn at random, so each MTEXT takes a number from the sequence,
    // including the fixed note on the sheet.
    m_out.integer(71, m_rng.between(1, 9));
    m_out.integer(72, 1);
    // Values longer than 250 bytes go in 250-byte pieces under code 3, the last piece
    // under code 1; pieces end on character boundaries.
    std::size_t pos = 0;
    // Exactly 250 remaining bytes still fit in the last piece, while 600 plain ASCII bytes go out
    // as 250, 250 and 100. As more than 250 bytes remain inside the loop, value[end] exists.
    while (value.size() - pos > 250) {
      // In UTF-8 a byte of the form 10xxxxxx continues a character, so the cut moves back to where
      // one starts. If a two-byte letter fills bytes 249 and 250, byte 250 is such a byte and the
      // piece ends after 249 bytes.
      std::size_t end = pos + 250;
      while ((static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
      m_out.str(3, value.substr(pos, end - pos));
      pos = end;
    }
    m_out.str(1, value.substr(pos));
    m_out.str(7, "Popisy");
    m_out.integer(73, 1);
    m_out.real(44, 1.0);
  }

  void hatch(const Owner& o, std::string_view layer, const LoopShape& outer, bool solid,
             double patternAngle, double scale, Vec2 seed, const LoopShape* hole = nullptr,
             bool cross = false) {
    // The groups have a fixed order: name and flags, the loops, then the pattern lines and the
    // seed point. The loop count in group 91 must match the hatchLoop calls after it. A solid fill
    // skips the pattern part, so angle, scale and cross have no effect on it.
    entityBegin("HATCH", o, layer);
    m_out.str(100, "AcDbHatch");
    point(10, {0, 0});
    m_out.real(210, 0.0);
    m_out.real(220, 0.0);
    m_out.real(230, 1.0);
    m_out.str(2, solid ? "SOLID" : (cross ? "ANSI37" : "ANSI31"));
    m_out.integer(70, solid ? 1 : 0);
    m_out.integer(71, 0);
    m_out.integer(91, hole != nullptr ? 2 : 1);
    hatchLoop(outer, true);
    if (hole != nullptr) hatchLoop(*hole, false);
    m_out.integer(75, 0);
    m_out.integer(76, 1);
    if (!solid) {
      angle(52, patternAngle);
      m_out.real(41, scale);
      m_out.integer(77, 0);
      m_out.integer(78, cross ? 2 : 1);
      for (int k = 0; k < (cross ? 2 : 1); ++k) {
        // ANSI31 is 45° lines 3.175 apart; ANSI37 adds the 135° family.
        const double lineAngle = std::fmod(45.0 + 90.0 * k + patternAngle, 360.0);
        // The step from one line to the next is at right angles to the lines. At scale 10 it is
        // 31.75 long, and for 45° lines it points to 135°, about (-22.45, 22.45).
        const Vec2 offset = polar(lineAngle + 90.0, 3.175 * scale);
        angle(53, lineAngle);
        m_out.real(43, 0.0);
        m_out.real(44, 0.0);
        m_out.exact(45, offset.x);
        m_out.exact(46, offset.y);
        // The zero written next is the dash count, which makes the pattern lines continuous.
        m_out.integer(79, 0);
      }
    }
    // Takes the width from the outer loop's min and max, so the caller must fill these in even
    // when the loop is a polyline.
    m_out.exact(47, (outer.max.x - outer.min.x) / 211.0);
    m_out.integer(98, 1);
    point2(10, seed);
  }

  void hatchLoop(const LoopShape& shape, bool external) {
    if (!shape.edges) {
      bool bulges = false;
      for (const Vertex& v : shape.polyline) bulges = bulges || v.bulge != 0;
      // The boundary type is a sum of bits: 1 external, 2 polyline, 4 derived. An outer polyline
      // is 7 and a hole 6; the edge form below drops the 2, giving 5 and 4.
      m_out.integer(92, external ? 7 : 6);
      m_out.integer(72, bulges ? 1 : 0);
      m_out.integer(73, 1);
      m_out.integer(93, static_cast<std::int64_t>(shape.polyline.size()));
      for (const Vertex& v : shape.polyline) {
        point2(10, v.p);
        // The flag in group 72 holds for the whole loop. Once one vertex has a bulge, the others
        // must write theirs too, zeros included.
        if (bulges) m_out.exact(42, v.bulge);
      }
    } else {
      const Vec2 a = shape.min;
      const Vec2 b = shape.max;
      // The half circle spans the full width, so its radius is half of it and the straight sides
      // stop that far below the top. For a box from (0, 0) to (1000, 2000) the radius is 500, the
      // sides end at y = 1500 and the arc's centre is (500, 1500).
      const double r = (b.x - a.x) / 2;
      m_out.integer(92, external ? 5 : 4);
      m_out.integer(93, 4);
      // Four edges follow, as many as group 93 states, each starting with its type: 1 for a line,
      // 2 for an arc. They go round counterclockwise, and each starts where the last one ended, so
      // the loop is closed.
      m_out.integer(72, 1);
      point2(10, a);
      point2(11, {b.x, a.y});
      m_out.integer(72, 1);
      point2(10, {b.x, a.y});
      point2(11, {b.x, b.y - r});
      m_out.integer(72, 2);
      point2(10, {a.x + r, b.y - r});
      m_out.real(40, r);
      m_out.real(50, 0.0);
      m_out.real(51, 180.0);
      m_out.integer(73, 1);
      m_out.integer(72, 1);
      point2(10, {a.x, b.y - r});
      point2(11, a);
    }
    m_out.integer(97, 0);
  }

  void insert(const Owner& o, std::string_view layer, std::size_t block, Vec2 at, Vec2 scale,
              double rotation, bool withAttribs) {
    const BlockSpec& b = kBlocks[block];
    // Taken before the entity is written because the attributes and the closing SEQEND refer to
    // it.
    const std::uint64_t handle = newHandle();
    const bool attribs = withAttribs && !b.attribs.empty();
    entityBegin("INSERT", o, layer, handle);
    m_out.str(100, "AcDbBlockReference");
    // Announces that ATTRIB entities follow up to a SEQEND. The flag, the attributes and the
    // SEQEND go together, so a reference without attributes returns before writing the other two.
    if (attribs) m_out.integer(66, 1);
    m_out.str(2, b.name);
    point(10, at);
    if (scale.x != 1 || scale.y != 1) {
      m_out.real(41, scale.x);
      m_out.real(42, scale.y);
      m_out.real(43, 1.0);
    }
    if (rotation != 0) angle(50, rotation);
    if (!attribs) return;
    // The attributes belong to the reference, not to the space it lies in. The null map keeps them
    // out of the entity counts and free of random overrides.
    const Owner child{handle, o.paper, nullptr};
    for (const AttDef& a : b.attribs) {
      entityBegin("ATTRIB", child, layer);
      m_out.str(100, "AcDbText");
      // Attributes are stored in drawing coordinates, so the block's transform is applied here:
      // scale, turn, then shift. For the door number at (200, 400) with scale (-1, 1) and rotation
      // 90, the scaled point is (-200, 400) and the turned one (-400, -200), which is added to the
      // insertion point.
      const Vec2 local{a.at.x * scale.x, a.at.y * scale.y};
      const Vec2 turned = polar(rotation, local.x) + polar(rotation + 90, local.y);
      point(10, at + turned);
      // The absolute value keeps the height positive under a mirroring scale.
      m_out.real(40, a.height * std::abs(scale.y));
      // Door numbers differ from one reference to the next, such as "D42.3NP", with M in place of
      // D when the reference is on another layer. Other attributes repeat the default of the
      // definition.
      if (a.tag == "CISLO") {
        m_attribText = std::string(layer == "Dveře" ? "D" : "M") +
                       std::to_string(m_rng.between(1, 99)) + "." +
                       std::to_string(m_rng.between(1, 4)) + "NP";
        m_out.str(1, m_attribText);
      } else {
        m_out.str(1, a.value);
      }
      if (rotation != 0) angle(50, rotation);
      m_out.str(7, "Popisy");
      m_out.str(100, "AcDbAttribute");
      m_out.str(2, a.tag);
      m_out.integer(70, 0);
    }
    m_out.str(0, "SEQEND");
    m_out.handle(5, newHandle());
    m_out.handle(330, handle);
    m_out.str(100, "AcDbEntity");
    if (o.paper) m_out.integer(67, 1);
    m_out.str(8, layer);
  }

  // --- model space -----------------------------------------------------------------

  std::string_view layerFor(std::span<const std::string_view> preferred) {
    // The fallback draws from the full list, preferred layers included, so their real share is
    // above 75 %: for the seven line layers it is 0.75 + 0.25 × 7/50, or 78.5 %. Layer "0" is not
    // in the list and is not drawn.
    if (m_rng.chance(0.75)) return m_rng.pick(preferred);
    return kLayers[static_cast<std::size_t>(m_rng.between(0, static_cast<int>(kLayers.size()) - 1))]
        .name;
  }

  // A point near the current site; half of them on a 5 mm grid as drawn with snaps.
  Vec2 sitePoint(double spread = kSiteHalf) {
    // Braces evaluate from left to right, so x is drawn before y.
    Vec2 p{m_site.x + m_rng.uniform(-spread, spread), m_site.y + m_rng.uniform(-spread, spread)};
    if (m_rng.chance(0.5)) p = snapped(p);
    return p;
  }
  // Rounds to the nearest multiple of 5: 1237 becomes 1235 and 1238 becomes 1240.
  static Vec2 snapped(Vec2 p) { return {std::round(p.x / 5) * 5, std::round(p.y / 5) * 5}; }

  double direction() {
    if (m_rng.chance(0.6)) return 90.0 * m_rng.between(0, 3);
    return m_rng.uniform(0, 360);
  }

  double bulge() {
    static constexpr std::array kSweeps{90.0, -90.0, 180.0, 45.0, -60.0};
    const double sweep =
        m_rng.chance(0.7) ? m_rng.pick(std::span<const double>(kSweeps)) : m_rng.uniform(-170, 170);
    // Dividing by 720 instead of 180 takes the quarter angle: a sweep of 180° gives 1, and -60°
    // gives about -0.268. Sweeps stay within ±180°, far from the full circle at which the tangent
    // would run off to infinity.
    return std::tan(sweep * std::numbers::pi / 720.0);
  }

  void modelSpace() {
    Owner o{m_hModelRecord, false, &m_stats.modelEntities};
    // A quota takes precedence: when one is given, the byte target plays no part in model space.
    if (!m_options.quota.empty()) {
      quotaModelSpace(o);
      return;
    }
    // The stream's byte count already includes the sections before this one, so just the tail is
    // set aside. The guard avoids unsigned wrap-around: a target of 9,000 bytes or less gives 0
    // and no model entities.
    const std::uint64_t target =
        m_options.targetBytes > kTailBytes ? m_options.targetBytes - kTailBytes : 0;
    int siteLeft = 0;
    // Checked between entities, so the last one may run past the target.
    while (m_out.textBytes() < target) {
      // Starting at 0 makes the first pass choose a site. The test uses the value before the
      // decrement, so a draw of 150 gives 151 entities before the next site.
      if (siteLeft-- <= 0) {
        m_site = {m_rng.uniform(kMargin, kArea - kMargin), m_rng.uniform(kMargin, kArea - kMargin)};
        siteLeft = m_rng.between(150, 450);
      }
      // The thresholds are running totals: 40 % lines, 20 % polylines, 7 % circles, 8 % arcs, 8 %
      // inserts, 9 % texts, 3 % MTEXT and 5 % hatches.
      const int roll = m_rng.between(0, 99);
      if (roll < 40) {
        const Vec2 a = sitePoint();
        Vec2 b = a + polar(direction(), m_rng.uniform(100, 12000));
        if (m_rng.chance(0.5)) b = snapped(b);
        line(o, layerFor(kLineLayers), a, b);
      } else if (roll < 60) {
        randomPolyline(o);
      } else if (roll < 67) {
        const double r = m_rng.chance(0.5) ? 50.0 * m_rng.between(1, 60) : m_rng.uniform(20, 3000);
        circle(o, layerFor(kCurveLayers), sitePoint(), r);
      } else if (roll < 75) {
        const double start = m_rng.chance(0.5) ? 90.0 * m_rng.between(0, 3) : m_rng.uniform(0, 360);
        const double sweep = m_rng.chance(0.5) ? 90.0 : m_rng.uniform(10, 300);
        arc(o, layerFor(kCurveLayers), sitePoint(), m_rng.uniform(100, 5000), start, start + sweep);
      } else if (roll < 83) {
        randomInsert(o);
      } else if (roll < 92) {
        randomText(o);
      } else if (roll < 95) {
        randomMText(o);
      } else {
        randomHatch(o);
      }
    }
  }

  // Draws the remaining types in proportion to what is left of each, so the mix stays
  // even from the first entity to the last.
  void quotaModelSpace(const Owner& o) {
    // A working copy; the options themselves stay as they were.
    std::map<std::string, std::size_t> left = m_options.quota;
    std::size_t total = 0;
    for (const auto& [type, count] : left) total += count;
    int siteLeft = 0;
    while (total > 0) {
      if (siteLeft-- <= 0) {
        m_site = {m_rng.uniform(kMargin, kArea - kMargin), m_rng.uniform(kMargin, kArea - kMargin)};
        siteLeft = m_rng.between(150, 450);
      }
      std::size_t pick = static_cast<std::size_t>(m_rng.next() % total);
      auto it = left.begin();
      while (pick >= it->second) {
        pick -= it->second;
        ++it;
      }
      --it->second;
      --total;
      // Keys are matched exactly against the eight names below. A count under any other key is
      // used up without an entity being written.
      const std::string& type = it->first;
      if (type == "LINE") {
        const Vec2 a = sitePoint();
        line(o, layerFor(kLineLayers), a, a + polar(direction(), m_rng.uniform(100, 12000)));
      } else if (type == "LWPOLYLINE") {
        randomPolyline(o);
      } else if (type == "CIRCLE") {
        circle(o, layerFor(kCurveLayers), sitePoint(), m_rng.uniform(20, 3000));
      } else if (type == "ARC") {
        const double start = m_rng.uniform(0, 360);
        arc(o, layerFor(kCurveLayers), sitePoint(), m_rng.uniform(100, 5000), start,
            start + m_rng.uniform(10, 300));
      } else if (type == "INSERT") {
        randomInsert(o);
      } else if (type == "TEXT") {
        randomText(o);
      } else if (type == "MTEXT") {
        randomMText(o);
      } else if (type == "HATCH") {
        randomHatch(o);
      }
    }
  }

  void randomPolyline(const Owner& o) {
    // A quota counts entities, not bytes: short outlines keep such a drawing's size close
    // to what its entity count suggests.
    const int n = m_options.quota.empty() ? m_rng.between(4, 30) : m_rng.between(3, 6);
    std::vector<Vertex>& vs = m_vertices;
    vs.clear();
    // Starts within the inner 80 % of the site, because the outline then wanders off from there.
    Vec2 p = sitePoint(kSiteHalf * 0.8);
    const bool orthogonal = m_rng.chance(0.5);
    double heading = direction();
    for (int k = 0; k < n; ++k) {
      Vertex v{p, m_rng.chance(0.25) ? bulge() : 0.0};
      vs.push_back(v);
      // Orthogonal outlines turn by -90°, 0° or 90° at each vertex, but the first heading may be
      // any angle, so the outline as a whole can lie askew.
      heading += orthogonal ? 90.0 * m_rng.between(-1, 1) : m_rng.uniform(-100, 100);
      // Positions add up from vertex to vertex; the snap therefore also moves the start of the
      // next segment.
      p = p + polar(heading, m_rng.uniform(200, 5000));
      if (orthogonal) p = snapped(p);
    }
    const double width = m_rng.chance(0.1) ? 10.0 * m_rng.between(1, 30) : 0.0;
    lwpolyline(o, layerFor(kPolylineLayers), vs, m_rng.chance(0.5), width);
  }

  void randomInsert(const Owner& o) {
    // The title block only appears on the paper layout.
    const auto block =
        static_cast<std::size_t>(m_rng.between(0, static_cast<int>(kBlocks.size()) - 2));
    const BlockSpec& b = kBlocks[block];
    Vec2 scale{1, 1};
    // One draw splits the cases: 10 % mirrored, 5 % scaled evenly by 0.5, 1, 1.5 or 2, and 85 %
    // left at scale 1.
    const double r = m_rng.uniform();
    if (r < 0.1) {
      scale = {-1, 1};  // mirrored, as doors opening the other way are drawn
    } else if (r < 0.15) {
      const double s = 0.5 * m_rng.between(1, 4);
      scale = {s, s};
    }
    const double rotation = m_rng.chance(0.8) ? 90.0 * m_rng.between(0, 3) : m_rng.uniform(0, 360);
    const std::string_view layer = m_rng.chance(0.85) ? b.layer : layerFor(kLineLayers);
    // The insertion point is put on the 5 mm grid even when sitePoint left it off. The 30 % chance
    // of attributes shows just on blocks that have some, which among those drawn here are the
    // doors.
    insert(o, layer, block, snapped(sitePoint()), scale, rotation, m_rng.chance(0.3));
  }

  void randomText(const Owner& o) {
    std::string_view value;
    const double r = m_rng.uniform();
    if (r < 0.45) {
      value = m_rng.pick(std::span<const std::string_view>(kRoomNames));
    } else if (r < 0.6) {
      value = m_rng.pick(std::span<const std::string_view>(kPhrases));
    } else {
      // value will be a view into m_text, so m_text must not change again until text() has written
      // it.
      m_text.clear();
      switch (m_rng.between(0, 4)) {
        // In DXF text %%c is the diameter sign, %%p plus-minus and %%d the degree sign. This case
        // gives diameters from 30 to 200 in steps of 5.
        case 0: m_text = "%%c" + std::to_string(m_rng.between(6, 40) * 5); break;
        case 1: m_text = "R" + std::to_string(m_rng.between(1, 60) * 50); break;
        case 2:
          m_text = "+" + std::to_string(m_rng.between(0, 9)) + "," +
                   std::to_string(m_rng.between(100, 999));
          break;
        case 3:
          m_text = "%%p0,000 = " + std::to_string(m_rng.between(200, 450)) + ",50 m n.m.";
          break;
        default: m_text = std::to_string(m_rng.between(1, 89)) + "%%d"; break;
      }
      value = m_text;
    }
    static constexpr std::array kHeights{180.0, 250.0, 350.0, 500.0};
    const double rotation =
        m_rng.chance(0.7) ? 0.0 : (m_rng.chance(0.5) ? 90.0 : m_rng.uniform(0, 360));
    text(o, layerFor(kTextLayers), sitePoint(), value,
         m_rng.pick(std::span<const double>(kHeights)), rotation,
         m_rng.chance(0.7) ? "Popisy"sv : "Standard"sv, m_rng.chance(0.15) ? 1 : 0);
  }

  void randomMText(const Owner& o) {
    m_text.assign(m_rng.pick(std::span<const std::string_view>(kMTextHeadings)));
    const int sentences = m_rng.between(1, 9);
    for (int k = 0; k < sentences; ++k) {
      // \P is MTEXT's paragraph break. With several sentences the text passes 250 bytes, and
      // mtext() then writes it in pieces.
      m_text += "\\P";
      m_text += m_rng.pick(std::span<const std::string_view>(kMTextSentences));
    }
    mtext(o, layerFor(kTextLayers), sitePoint(), m_text, 250.0, 250.0 * m_rng.between(20, 60));
  }

  void randomHatch(const Owner& o) {
    const Vec2 a = snapped(sitePoint(kSiteHalf * 0.8));
    const Vec2 size{50.0 * m_rng.between(10, 200), 50.0 * m_rng.between(10, 200)};
    LoopShape outer;
    // Set for each of the three shapes: the edge form is built from these two corners, and hatch()
    // needs the width for the other two as well.
    outer.min = a;
    outer.max = a + size;
    const double shape = m_rng.uniform();
    if (shape < 0.3) {
      outer.edges = true;
    } else if (shape < 0.7) {
      outer.polyline = rect(a.x, a.y, a.x + size.x, a.y + size.y);
    } else {
      // An L-shaped room with one rounded corner.
      outer.polyline = {{a},
                        {{a.x + size.x, a.y}},
                        {{a.x + size.x, a.y + size.y / 2}, 0.4142135623730951},
                        {{a.x + size.x / 2, a.y + size.y}},
                        {{a.x, a.y + size.y}}};
    }
    LoopShape hole;
    const bool withHole = m_rng.chance(0.2);
    if (withHole) {
      // The hole covers 20 % to 40 % of the width and height, so the seed point at 10 % lies
      // outside it. It is a plain polyline, which is why its min and max can stay at zero.
      hole.polyline =
          rect(a.x + size.x * 0.2, a.y + size.y * 0.2, a.x + size.x * 0.4, a.y + size.y * 0.4);
    }
    const bool solid = m_rng.chance(0.4);
    const double scale = m_rng.chance(0.5) ? 10.0 * m_rng.between(1, 10) : m_rng.uniform(5, 200);
    const Vec2 seed{a.x + size.x * 0.1, a.y + size.y * 0.1};
    hatch(o, layerFor(kHatchLayers), outer, solid, m_rng.chance(0.8) ? 0.0 : 45.0, scale, seed,
          withHole ? &hole : nullptr, m_rng.chance(0.3));
  }

  // --- paper space -----------------------------------------------------------------

  void viewport(const Owner& o, Vec2 center, double width, double height, int id, Vec2 viewCenter,
                double viewHeight) {
    // The scale is not stored as such but follows from the viewport's height on paper and the
    // height of the model it shows. Id 1 is the sheet's own view; higher ids are windows onto the
    // model.
    entityBegin("VIEWPORT", o, "0");
    m_out.str(100, "AcDbViewport");
    point(10, center);
    m_out.real(40, width);
    m_out.real(41, height);
    m_out.integer(68, id == 1 ? 1 : 2);
    m_out.integer(69, id);
    point2(12, viewCenter);
    point2(13, {0, 0});
    point2(14, {10, 10});
    point2(15, {10, 10});
    point(16, {0, 0});
    m_out.real(36, 1.0);
    point(17, {0, 0});
    m_out.real(42, 50.0);
    m_out.real(43, 0.0);
    m_out.real(44, 0.0);
    m_out.real(45, viewHeight);
    m_out.real(50, 0.0);
    m_out.real(51, 0.0);
    m_out.integer(72, 1000);
    m_out.integer(90, 32864);
    m_out.str(1, "");
    m_out.integer(281, 0);
    m_out.integer(71, 1);
    m_out.integer(74, 0);
    for (const std::int32_t axis : {110, 111, 112}) {
      m_out.real(axis, 0.0);
      m_out.real(axis + 10, axis == 112 ? 1.0 : 0.0);
      m_out.real(axis + 20, axis == 111 ? 1.0 : 0.0);
    }
    m_out.integer(79, 0);
    m_out.real(146, 0.0);
  }

  void paperSpace() {
    Owner o{m_hPaperRecord, true, &m_stats.paperEntities};
    viewport(o, {420.5, 297}, 1051, 742, 1, {420.5, 297}, 742);
    // 50,000 mm of model on 500 mm of paper is 1:100, as the sheet's caption says. m_site is the
    // last site that model space used, so the window shows drawn content; with no model entities
    // it is still the centre of the area.
    viewport(o, {400, 320}, 700, 500, 2, m_site, 50'000);
    lwpolyline(o, "Výkres rám", rect(0, 0, 841, 594), true);
    lwpolyline(o, "Výkres rám", rect(20, 10, 831, 584), true, 0.5);
    // At x = 651 the 180 mm wide title block ends at 831, and with y = 10 it sits in the lower
    // right corner of the inner frame.
    insert(o, "Razítko", kBlocks.size() - 1, {651, 10}, {1, 1}, 0, true);
    text(o, "Texty", {30, 560}, "PŮDORYS 1.NP", 7, 0, "Popisy");
    text(o, "Texty", {30, 548}, "Měřítko 1:100", 3.5, 0, "Popisy");
    mtext(o, "Texty", {30, 120},
          "{\\fArial|b1|i0|c238|p34;Poznámky:}\\P1. Kóty jsou v milimetrech.\\P"
          "2. Výšky jsou ve výškovém systému Bpv.",
          3.5, 200);
    for (int k = 0; k < 5; ++k) {
      // The ticks divide the inner frame's width into five: (831 - 20) / 5 = 162.2. They stand at
      // 20, 182.2 and so on up to 668.8, with none at the right end.
      line(o, "Výkres rám", {20.0 + 162.2 * k, 10}, {20.0 + 162.2 * k, 15});
    }
    m_stats.paperLayoutName = std::string(kPaperLayout);
  }

  // --- OBJECTS ---------------------------------------------------------------------

  void dictionary(std::uint64_t handle, std::uint64_t owner,
                  std::span<const std::pair<std::string_view, std::uint64_t>> entries) {
    m_out.str(0, "DICTIONARY");
    m_out.handle(5, handle);
    // An owner of 0 marks the root dictionary, which has no reactors and names "0" as its owner.
    if (owner != 0) reactors(owner);
    if (owner != 0) {
      m_out.handle(330, owner);
    } else {
      m_out.str(330, "0");
    }
    m_out.str(100, "AcDbDictionary");
    m_out.integer(281, 1);
    for (const auto& [name, target] : entries) {
      m_out.str(3, name);
      m_out.handle(350, target);
    }
  }

  void layout(std::uint64_t handle, std::string_view name, int tabOrder, std::uint64_t record,
              Vec2 limMax) {
    // Tab 0 is the model layout, and tabOrder also picks the plot settings. Groups 142, 143 and
    // 147 describe one scale and must agree: 1 / 1 = 1 for the model, 1 / 100 = 0.01 for the
    // sheet.
    m_out.str(0, "LAYOUT");
    m_out.handle(5, handle);
    reactors(m_hLayoutDict);
    m_out.handle(330, m_hLayoutDict);
    m_out.str(100, "AcDbPlotSettings");
    m_out.str(1, "");
    m_out.str(2, "DWG To PDF.pc3");
    m_out.str(4, "ISO_full_bleed_A1_(841.00_x_594.00_MM)");
    m_out.str(6, "");
    for (const std::int32_t c : {40, 41, 42, 43}) m_out.real(c, 0.0);
    m_out.real(44, 841.0);
    m_out.real(45, 594.0);
    for (const std::int32_t c : {46, 47, 48, 49}) m_out.real(c, 0.0);
    m_out.real(140, 0.0);
    m_out.real(141, 0.0);
    m_out.real(142, 1.0);
    m_out.real(143, tabOrder == 0 ? 1.0 : 100.0);
    m_out.integer(70, tabOrder == 0 ? 1712 : 688);
    m_out.integer(72, 1);
    m_out.integer(73, 1);
    m_out.integer(74, tabOrder == 0 ? 0 : 5);
    m_out.str(7, "monochrome.ctb");
    m_out.integer(75, 16);
    m_out.real(147, tabOrder == 0 ? 1.0 : 0.01);
    m_out.real(148, 0.0);
    m_out.real(149, 0.0);
    m_out.str(100, "AcDbLayout");
    m_out.str(1, name);
    m_out.integer(70, 1);
    m_out.integer(71, tabOrder);
    point2(10, {0, 0});
    point2(11, limMax);
    point(12, {0, 0});
    point(14, {0, 0});
    point(15, limMax);
    m_out.real(146, 0.0);
    point(13, {0, 0});
    point(16, {1, 0});
    point(17, {0, 1});
    m_out.integer(76, 0);
    // This second 330 is not the owner: after the AcDbLayout marker it names the block record
    // whose entities the layout shows.
    m_out.handle(330, record);
  }

  void objects() {
    section("OBJECTS");
    const std::array<std::pair<std::string_view, std::uint64_t>, 3> root{
        {{"ACAD_GROUP", m_hGroupDict},
         {"ACAD_LAYOUT", m_hLayoutDict},
         {"ACAD_PLOTSTYLENAME", m_hPlotStyleDict}}};
    // The root dictionary has to be the first object in the section, since readers find the others
    // through it.
    dictionary(m_hRootDict, 0, root);
    dictionary(m_hGroupDict, m_hRootDict, {});
    const std::array<std::pair<std::string_view, std::uint64_t>, 2> layouts{
        {{"Model", m_hModelLayout}, {kPaperLayout, m_hPaperLayout}}};
    dictionary(m_hLayoutDict, m_hRootDict, layouts);

    // Written out by hand because it has its own type name and a second part holding the default
    // entry.
    m_out.str(0, "ACDBDICTIONARYWDFLT");
    m_out.handle(5, m_hPlotStyleDict);
    reactors(m_hRootDict);
    m_out.handle(330, m_hRootDict);
    m_out.str(100, "AcDbDictionary");
    m_out.integer(281, 1);
    m_out.str(3, "Normal");
    m_out.handle(350, m_hPlaceholder);
    m_out.str(100, "AcDbDictionaryWithDefault");
    m_out.handle(340, m_hPlaceholder);

    m_out.str(0, "ACDBPLACEHOLDER");
    m_out.handle(5, m_hPlaceholder);
    reactors(m_hPlotStyleDict);
    m_out.handle(330, m_hPlotStyleDict);

    // Name and handle must match the entries of the layout dictionary above.
    layout(m_hModelLayout, "Model", 0, m_hModelRecord, {kArea, kArea});
    layout(m_hPaperLayout, kPaperLayout, 1, m_hPaperRecord, {841, 594});
    endSection();
  }

  const GenOptions& m_options;
  Rng m_rng;
  TagStream& m_out;
  GenStats m_stats;
  // Starts above zero because 0 stands for "no handle" in entityBegin, dictionary and
  // writeBlockRecord.
  std::uint64_t m_nextHandle = 0x10;
  std::uint64_t m_hBlockRecordTable = 0, m_hLayerTable = 0, m_hStyleTable = 0, m_hLtypeTable = 0,
                m_hViewTable = 0, m_hUcsTable = 0, m_hVportTable = 0, m_hAppidTable = 0,
                m_hDimstyleTable = 0, m_hRootDict = 0, m_hGroupDict = 0, m_hPlotStyleDict = 0,
                m_hPlaceholder = 0, m_hLayoutDict = 0, m_hModelRecord = 0, m_hPaperRecord = 0,
                m_hModelLayout = 0, m_hPaperLayout = 0, m_hStandardStyle = 0;
  std::vector<std::uint64_t> m_blockRecordHandles;
  Vec2 m_site{kArea / 2, kArea / 2};
  // Reused between entities so the hot loop does not allocate.
  std::vector<Vertex> m_vertices;
  std::string m_text;
  std::string m_attribText;
};

}  // namespace

// Version codes have equal length, so comparing them as strings orders them: "AC1015" comes before
// "AC1021", the first version whose DXF text is UTF-8. Older ones get Windows-1250, which covers
// the Czech letters. The binary sink may be null, and its size is then left out of the statistics.
GenStats generateDrawing(const GenOptions& options, ByteSink& text, ByteSink* binary) {
  TagStream out(text, binary,
                options.version >= "AC1021" ? TextEncoding::utf8 : TextEncoding::windows1250);
  GenStats stats = Generator(options, out).run();
  if (binary != nullptr) stats.binaryBytes = binary->size();
  return stats;
}

}  // namespace tavrin::bench
