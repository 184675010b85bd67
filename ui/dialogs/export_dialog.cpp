/*
 * Shows the export or print form and keeps its choices in m_options, the state that the controls
 * mirror. A control's signal writes one field and calls refresh(), which has the options
 * corrected, writes them back to the controls and ends in showBusy(), where enabling is decided.
 * open() loads the options and the mode before showing the frame, and submit() hands a copy to the
 * owner. setBusy() locks the form and shows progress while a job runs; until it is cleared,
 * closing and submitting are refused.
 */
#include "ui/dialogs/export_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "export/export_plan.h"
#include "ui/app/export_form.h"
#include "ui/chrome/chrome.h"
#include "ui/chrome/icons.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

QString text(std::string_view key, std::initializer_list<i18n::MessageValue> values = {}) {
  return qs(i18n::messageText(key, values));
}

// The first of each pair is the code stored in the options and appended to the key
// export.formatHint., so a new format needs a message of that name; the second is the button's
// caption.
constexpr std::array kFormats{std::pair{"pdf", "PDF"}, std::pair{"png", "PNG"},
                              std::pair{"jpg", "JPG"}, std::pair{"gif", "GIF"}};
constexpr std::array kOrientations{"auto", "portrait", "landscape"};
constexpr int kFormWidth = 460;
constexpr int kControlHeight = 36;

QLabel* rowLabel(QWidget* parent, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("rowLabel", true);
  return label;
}

// A group of radio-like buttons drawn as one segmented bar, labelled for assistive
// technology by its row's caption.
QWidget* segmented(QWidget* parent, QButtonGroup* group, const QString& caption,
                   const std::vector<std::pair<QString, QString>>& choices) {
  auto* bar = new QWidget(parent);
  bar->setAccessibleName(caption);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group->setExclusive(true);
  for (const auto& [value, title] : choices) {
    auto* button = new QPushButton(title, bar);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setProperty("segment", true);
    // This property ties a button to its option code: the click handlers read it and
    // buttonWithValue() searches by it, so captions can be translated or changed freely.
    button->setProperty("value", value);
    button->setMinimumHeight(kControlHeight);
    button->setAccessibleName(title);
    group->addButton(button);
    row->addWidget(button, 1);
  }
  return bar;
}

// A labelled control stacked under its caption.
QWidget* labelled(QWidget* parent, const QString& caption, QWidget* control) {
  // Adding the control to the column moves it from the parent it was created with into this box,
  // so hiding a row hides it along with its caption.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(rowLabel(box, caption));
  column->addWidget(control);
  control->setAccessibleName(caption);
  control->setMinimumHeight(kControlHeight);
  return box;
}

QWidget* pair(QWidget* parent, QWidget* left, QWidget* right) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(left, 1);
  layout->addWidget(right, 1);
  return row;
}

// A value that is not in the list gives index -1, which leaves the box with nothing selected.
void selectData(QComboBox* box, const QVariant& value) {
  box->setCurrentIndex(box->findData(value));
}

// The cast holds because segmented() puts nothing but QPushButtons into the groups. An unknown
// value gives null, and the constructor and refresh() use the buttons for window and extents
// without a check, so those two codes have to stay among the range choices.
QPushButton* buttonWithValue(const QButtonGroup* group, const std::string& value) {
  for (QAbstractButton* b : group->buttons()) {
    if (b->property("value").toString() == qs(value)) return static_cast<QPushButton*>(b);
  }
  return nullptr;
}

}  // namespace

ExportDialog::ExportDialog(
    QWidget* parent, std::function<void(const app::ExportOptions&)> onExport,
    std::function<void()> onClose,
    std::function<std::vector<std::string>(const app::ExportOptions&)> scaleNotes,
    std::function<void(const app::ExportOptions&)> onPickWindow)
    : DialogFrame(parent, "exportBackdrop"),
      m_onExport(std::move(onExport)),
      m_onClose(std::move(onClose)),
      m_scaleNotes(std::move(scaleNotes)),
      m_onPickWindow(std::move(onPickWindow)) {
  setPanelMaxWidth(kFormWidth + 44);
  QWidget* body = content()->parentWidget();

  m_formats = new QButtonGroup(this);
  std::vector<std::pair<QString, QString>> formats;
  for (const auto& [value, title] : kFormats) formats.emplace_back(value, title);
  auto* formatBar = segmented(body, m_formats, text("export.format"), formats);
  m_formatRow = new QWidget(body);
  auto* formatColumn = new QVBoxLayout(m_formatRow);
  formatColumn->setContentsMargins(0, 0, 0, 0);
  formatColumn->setSpacing(4);
  formatColumn->addWidget(rowLabel(m_formatRow, text("export.format")));
  formatColumn->addWidget(formatBar);
  m_formatHint = new QLabel(m_formatRow);
  m_formatHint->setTextFormat(Qt::PlainText);
  m_formatHint->setWordWrap(true);
  m_formatHint->setProperty("muted", true);
  m_formatHint->setProperty("small", true);
  formatColumn->addWidget(m_formatHint);
  content()->addWidget(m_formatRow);

  m_ranges = new QButtonGroup(this);
  auto* rangeBar = segmented(body, m_ranges, text("export.range"),
                             {{"extents", text("export.rangeExtents")},
                              {"view", text("export.rangeView")},
                              {"window", text("export.rangeWindow")}});
  rangeButton("window")->setToolTip(text("export.rangeWindowHint"));
  rangeButton("window")->setAccessibleDescription(text("export.rangeWindowHint"));
  auto* rangeRow = new QWidget(body);
  auto* rangeColumn = new QVBoxLayout(rangeRow);
  rangeColumn->setContentsMargins(0, 0, 0, 0);
  rangeColumn->setSpacing(4);
  rangeColumn->addWidget(rowLabel(rangeRow, text("export.range")));
  rangeColumn->addWidget(rangeBar);
  content()->addWidget(rangeRow);

  m_resolution = new QComboBox(body);
  for (const std::int64_t side : app::kImageSides) {
    // The side is stored as qlonglong because refresh() searches with a value of that same type.
    m_resolution->addItem(text("export.px", {{"size", side}}),
                          QVariant::fromValue<qlonglong>(side));
  }
  m_background = new QComboBox(body);
  m_background->addItem(text("export.bgWhite"), false);
  m_background->addItem(text("export.bgDark"), true);
  m_imageRow = pair(body, labelled(body, text("export.resolution"), m_resolution),
                    labelled(body, text("export.background"), m_background));
  content()->addWidget(m_imageRow);

  // Left empty here: the choices depend on whether a paper layout is exported, so open() fills
  // them.
  m_paper = new QComboBox(body);
  m_orientation = new QComboBox(body);
  for (const char* o : kOrientations) {
    m_orientation->addItem(text(std::string("export.orient.") + o), QString(o));
  }
  m_pageRow = pair(body, labelled(body, text("export.paper"), m_paper),
                   labelled(body, text("export.orientation"), m_orientation));
  content()->addWidget(m_pageRow);

  m_scale = new QComboBox(body);
  // Editable, so that any ratio can be typed in besides the common ones.
  m_scale->setEditable(true);
  // Keeps Enter from adding typed ratios to the list, which would otherwise grow beyond
  // app::kScaleChoices.
  m_scale->setInsertPolicy(QComboBox::NoInsert);
  for (const char* scale : app::kScaleChoices) {
    m_scale->addItem(std::string_view(scale) == "fit" ? text("export.scaleFit") : QString(scale),
                     QString(scale));
  }
  m_scaleRow = new QWidget(body);
  auto* scaleColumn = new QVBoxLayout(m_scaleRow);
  scaleColumn->setContentsMargins(0, 0, 0, 0);
  scaleColumn->setSpacing(4);
  scaleColumn->addWidget(labelled(m_scaleRow, text("export.scale"), m_scale));
  m_scaleNote = new QLabel(m_scaleRow);
  m_scaleNote->setTextFormat(Qt::PlainText);
  m_scaleNote->setWordWrap(true);
  m_scaleNote->setProperty("muted", true);
  m_scaleNote->setProperty("small", true);
  scaleColumn->addWidget(m_scaleNote);
  content()->addWidget(m_scaleRow);

  m_pdfLayers = new QCheckBox(text("export.pdfLayers"), body);
  m_pdfLayers->setMinimumHeight(kControlHeight);
  m_pdfText = new QCheckBox(text("export.pdfText"), body);
  m_pdfText->setMinimumHeight(kControlHeight);
  m_pdfRow = pair(body, m_pdfLayers, m_pdfText);
  content()->addWidget(m_pdfRow);

  m_colours = new QComboBox(body);
  m_colours->addItem(text("export.colorsColor"), false);
  m_colours->addItem(text("export.colorsMono"), true);
  m_lineweights = new QCheckBox(text("export.lineweights"), body);
  m_lineweights->setMinimumHeight(kControlHeight);
  auto* lastRow = new QWidget(body);
  auto* lastLayout = new QHBoxLayout(lastRow);
  lastLayout->setContentsMargins(0, 0, 0, 0);
  lastLayout->setSpacing(12);
  lastLayout->addWidget(labelled(lastRow, text("export.colors"), m_colours), 1);
  lastLayout->addWidget(m_lineweights, 1, Qt::AlignBottom);
  content()->addWidget(lastRow);

  m_note = new QLabel(body);
  m_note->setTextFormat(Qt::PlainText);
  m_note->setWordWrap(true);
  m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_note->setProperty("muted", true);
  m_note->setProperty("small", true);
  content()->addWidget(m_note);

  m_progress = new QProgressBar(body);
  m_progress->setTextVisible(false);
  m_progress->setRange(0, 100);
  m_progress->setFixedHeight(6);
  m_status = new QLabel(body);
  m_status->setTextFormat(Qt::PlainText);
  m_status->setProperty("small", true);
  content()->addWidget(m_progress);
  content()->addWidget(m_status);
  m_progress->hide();
  m_status->hide();

  m_cancel = addButton(text("common.cancel"), false);
  m_run = addButton(text("export.run"), true);

  // buttonClicked comes from clicks, not from setChecked(), so refresh() can set the buttons
  // without ending up here again.
  QObject::connect(m_formats, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
    m_options.format = b->property("value").toString().toStdString();
    refresh();
  });
  QObject::connect(m_ranges, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
    m_options.range = b->property("value").toString().toStdString();
    // Choosing the window, even again, means dragging a new one.
    if (m_options.range == "window" && m_onPickWindow) {
      // The callback gets the choices made so far with the window emptied, and refresh() is
      // skipped. Without a callback, window is stored like any other range.
      m_options.window.reset();
      m_onPickWindow(m_options);
      return;
    }
    refresh();
  });
  // activated is sent for a choice by the user, even of the same item, and not when code sets the
  // index.
  QObject::connect(m_resolution, &QComboBox::activated, this, [this](int) {
    m_options.longSide = m_resolution->currentData().toLongLong();
    refresh();
  });
  QObject::connect(m_background, &QComboBox::activated, this, [this](int) {
    m_options.darkBackground = m_background->currentData().toBool();
    refresh();
  });
  QObject::connect(m_paper, &QComboBox::activated, this, [this](int) {
    m_options.paper = m_paper->currentData().toString().toStdString();
    refresh();
  });
  QObject::connect(m_orientation, &QComboBox::activated, this, [this](int) {
    m_options.orientation = m_orientation->currentData().toString().toStdString();
    refresh();
  });
  QObject::connect(m_colours, &QComboBox::activated, this, [this](int) {
    m_options.mono = m_colours->currentData().toBool();
    refresh();
  });
  // Unlike activated, toggled also fires when code changes the box, which is why refresh() blocks
  // signals around setChecked().
  QObject::connect(m_lineweights, &QCheckBox::toggled, this, [this](bool on) {
    m_options.lineweights = on;
    refresh();
  });
  QObject::connect(m_scale, &QComboBox::activated, this, [this](int) {
    m_options.scale = m_scale->currentData().toString().toStdString();
    refresh();
  });
  // A typed ratio counts once the field is left or Enter pressed; one that is no ratio
  // keeps the scale before it and says how to write one.
  QObject::connect(m_scale->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // A text equal to a list entry is turned into that entry's data, so typing the translated
    // caption of fit stores fit. Any other text is checked as typed, without outer spaces. When it
    // is invalid m_options.scale is untouched, and refresh() puts that older scale back into the
    // field.
    const std::string typed = m_scale->currentText().trimmed().toStdString();
    const int known = m_scale->findText(qs(typed));
    const std::string value =
        known >= 0 ? m_scale->itemData(known).toString().toStdString() : typed;
    m_scaleInvalid = !exporting::isValidScale(value);
    if (!m_scaleInvalid) m_options.scale = value;
    refresh();
  });
  QObject::connect(m_pdfLayers, &QCheckBox::toggled, this, [this](bool on) {
    m_options.pdfLayers = on;
    refresh();
  });
  QObject::connect(m_pdfText, &QCheckBox::toggled, this, [this](bool on) {
    m_options.searchableText = on;
    refresh();
  });
  QObject::connect(m_cancel, &QPushButton::clicked, this, [this] {
    if (!m_busy) m_onClose();
  });
  QObject::connect(m_run, &QPushButton::clicked, this, [this] { submit(); });
  // Escape and the backdrop run the same callback as Cancel and, like it, do nothing while m_busy
  // is set.
  setOnDismiss([this] { m_onClose(); });
  setDismissible([this] { return !m_busy; });
}

QPushButton* ExportDialog::formatButton(const std::string& format) const {
  return buttonWithValue(m_formats, format);
}

QPushButton* ExportDialog::rangeButton(const std::string& range) const {
  return buttonWithValue(m_ranges, range);
}

// Any mode other than print means export. m_print and m_isPaper are set first because restyle()
// and refresh() read them, and the paper list is filled before refresh() so that the stored paper
// can be selected in it. A busy state set earlier stays in force, since m_busy is not touched
// here. Focus goes to the run button last, once the frame is visible.
void ExportDialog::open(const std::string& mode, const app::ExportOptions& options, bool isPaper,
                        const std::string& layoutName) {
  m_print = mode == "print";
  m_options = options;
  m_isPaper = isPaper;
  m_scaleInvalid = false;
  m_layoutName = layoutName;
  restyle();
  m_run->setText(text(m_print ? "print.run" : "export.run"));
  m_note->setText(text(m_print ? "print.note" : "export.note", {{"layout", layoutName}}));
  {
    const QSignalBlocker block(m_paper);
    m_paper->clear();
    for (const std::string& paper : app::paperChoices(isPaper)) {
      m_paper->addItem(paper == "layout" ? text("export.paperLayout") : qs(paper), qs(paper));
    }
  }
  refresh();
  DialogFrame::open();
  m_run->setFocus();
}

// The sign is a pixmap painted in the text colour, so a change of scheme has to draw it again;
// open() calls this as well because m_print picks both sign and title.
void ExportDialog::restyle() {
  setHeading(iconPixmap(m_print ? Icon::printer : Icon::downloadArrow, chromeColors(dark()).text,
                        20, devicePixelRatioF()),
             text(m_print ? "print.title" : "export.title"));
}

void ExportDialog::refresh() {
  app::correctExportOptions(m_options, m_isPaper);
  const app::ExportOptions& o = m_options;
  const bool image = app::showsImageRows(m_print, o);

  m_formatRow->setVisible(!m_print);
  // An exclusive group refuses to uncheck its checked button, so the false calls may do nothing;
  // checking the matching button is what releases the old one.
  for (QAbstractButton* b : m_formats->buttons()) {
    b->setChecked(b->property("value").toString() == qs(o.format));
  }
  m_formatHint->setText(text("export.formatHint." + o.format));
  // "export.rangeSheet" names the range of a paper layout: the whole sheet.
  rangeButton("extents")->setText(text(m_isPaper ? "export.rangeSheet" : "export.rangeExtents"));
  rangeButton("extents")->setAccessibleName(rangeButton("extents")->text());
  for (QAbstractButton* b : m_ranges->buttons()) {
    b->setChecked(b->property("value").toString() == qs(o.range));
  }

  m_imageRow->setVisible(image);
  m_pageRow->setVisible(!image);
  {
    // The toggled handlers call refresh(), so without the blockers setting a box here would start
    // a refresh within the refresh.
    const QSignalBlocker b1(m_resolution);
    const QSignalBlocker b2(m_background);
    const QSignalBlocker b3(m_paper);
    const QSignalBlocker b4(m_orientation);
    const QSignalBlocker b5(m_colours);
    const QSignalBlocker b6(m_lineweights);
    auto* sides = qobject_cast<QStandardItemModel*>(m_resolution->model());
    for (int i = 0; i < m_resolution->count(); ++i) {
      // Sides above app::kGifMaxSide are greyed out for GIF, and the limit itself can still be
      // chosen. The loop runs for the other formats too, to enable the items again.
      const bool tooLarge =
          o.format == "gif" && m_resolution->itemData(i).toLongLong() > app::kGifMaxSide;
      if (sides) sides->item(i)->setEnabled(!tooLarge);
    }
    selectData(m_resolution, QVariant::fromValue<qlonglong>(o.longSide));
    selectData(m_background, o.darkBackground);
    selectData(m_paper, qs(o.paper));
    selectData(m_orientation, qs(o.orientation));
    selectData(m_colours, o.mono);
    m_lineweights->setChecked(o.lineweights);
  }
  {
    const QSignalBlocker b1(m_scale);
    const QSignalBlocker b2(m_pdfLayers);
    const QSignalBlocker b3(m_pdfText);
    const int known = m_scale->findData(qs(o.scale));
    if (known >= 0) {
      m_scale->setCurrentIndex(known);
    } else {
      // A typed ratio has no entry. Index -1 clears the field, so the text has to be set after it.
      m_scale->setCurrentIndex(-1);
      m_scale->setEditText(qs(o.scale));
    }
    m_pdfLayers->setChecked(o.pdfLayers);
    m_pdfText->setChecked(o.searchableText);
  }
  // Scale and the PDF's own options mean nothing to an image.
  m_scaleRow->setVisible(!image);
  m_pdfRow->setVisible(!m_print && !image);
  QStringList notes;
  if (m_scaleInvalid) notes << text("export.scaleInvalid");
  if (m_scaleNotes) {
    // m_scaleNotes returns message keys, not finished texts; they are translated here and joined
    // with spaces after the note on an invalid ratio.
    for (const std::string& key : m_scaleNotes(o)) notes << text(key);
  }
  m_scaleNote->setText(notes.join(' '));
  m_scaleNote->setVisible(!notes.isEmpty());
  showBusy();
}

void ExportDialog::setBusy(const std::optional<app::BusyState>& busy) {
  // Compares with the old state before storing the new one, so a repeated report of the same stage
  // and fraction changes no widget. The fields of m_busy are read only when both states hold a
  // value: if just one does, the first test has already decided.
  const bool changed =
      busy.has_value() != m_busy.has_value() ||
      (busy && (busy->stage != m_busy->stage || busy->fraction != m_busy->fraction));
  m_busy = busy;
  if (changed) showBusy();
}

void ExportDialog::showBusy() {
  const bool busy = m_busy.has_value();
  for (QAbstractButton* b : m_formats->buttons()) b->setEnabled(!busy);
  for (QAbstractButton* b : m_ranges->buttons()) b->setEnabled(!busy);
  m_resolution->setEnabled(!busy);
  m_background->setEnabled(!busy);
  m_paper->setEnabled(!busy);
  // With the paper set to layout the orientation cannot be chosen even when idle; picking another
  // paper passes through refresh() and enables it again.
  m_orientation->setEnabled(!busy && m_options.paper != "layout");
  m_colours->setEnabled(!busy);
  m_lineweights->setEnabled(!busy);
  m_scale->setEnabled(!busy);
  m_pdfLayers->setEnabled(!busy);
  m_pdfText->setEnabled(!busy);
  m_cancel->setEnabled(!busy);
  m_run->setEnabled(!busy);
  m_progress->setVisible(busy);
  m_status->setVisible(busy);
  if (!busy) return;
  // A fraction of 0.426 gives 43 percent, and one of 1.2 is cut to 1 and gives 100.
  const double fraction = std::clamp(m_busy->fraction, 0.0, 1.0);
  const auto percent = static_cast<int>(std::lround(fraction * 100));
  if (m_busy->stage == "encode") {
    // Encoding reports no progress of its own: the bar runs without a known end.
    m_progress->setRange(0, 0);
    m_status->setText(text(m_print ? "print.preparing" : "export.encoding"));
  } else {
    // Restores the range on each call, since an earlier encode stage may have left it at 0 to 0.
    m_progress->setRange(0, 100);
    m_progress->setValue(percent);
    m_status->setText(text("export.rendering", {{"percent", percent}}));
  }
  m_progress->setAccessibleDescription(m_status->text());
}

void ExportDialog::submit() {
  // Enter calls submit() directly, past the disabled run button, so the busy check has to be here.
  if (m_busy) return;
  // The callback reads a copy, which stays the same even if open() replaces m_options while it
  // runs.
  const app::ExportOptions copy = m_options;
  m_onExport(copy);
}

void ExportDialog::keyPressEvent(QKeyEvent* event) {
  // Takes both the main and the keypad Enter when the focused control has not used the key itself;
  // other keys, Escape among them, go on to the frame.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    submit();
    event->accept();
    return;
  }
  DialogFrame::keyPressEvent(event);
}

}  // namespace tavrin::window
