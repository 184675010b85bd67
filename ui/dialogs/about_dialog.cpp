/*
 * Builds the about dialog once, in its constructor, from top to bottom: icon with name, version
 * and build date, then description, links, the table of libraries and the close button. Translated
 * wording comes from the catalogue, while the library rows come from aboutLibraries() as they are.
 * Closing is left to the owner: the button and the frame's dismissal both just call the function
 * passed in.
 */
#include "ui/dialogs/about_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/chrome/icons.h"
#include "ui/dialogs/about_libraries.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QString text(std::string_view key, std::initializer_list<i18n::MessageValue> values = {}) {
  return QString::fromStdString(i18n::messageText(key, values));
}

QString link(const QString& address, const QString& caption) {
  // Both values go into one arg() call, which fills the places in a single pass. With two chained
  // calls, a percent sequence in the address, such as "%20", could be taken for a placeholder.
  // Escaping keeps quotes and angle brackets from ending the attribute or the tag early.
  return QStringLiteral("<a href=\"%1\">%2</a>")
      .arg(address.toHtmlEscaped(), caption.toHtmlEscaped());
}

// Takes finished HTML and does no escaping, so text from elsewhere goes through link() first.
// Links open in the system's browser, by mouse or keyboard.
QLabel* richLabel(QWidget* parent, const QString& html) {
  auto* label = new QLabel(html, parent);
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  return label;
}

}  // namespace

// onClose has to hold a function: an empty std::function throws when it is called.
AboutDialog::AboutDialog(QWidget* parent, std::function<void()> onClose)
    : DialogFrame(parent, "aboutBackdrop"), m_onClose(std::move(onClose)) {
  setHeading(QPixmap(), text("app.name"));
  headingLabel()->hide();
  // content() is a layout, so the widget it lays out becomes the parent of the labels made
  // directly here.
  QWidget* body = content()->parentWidget();

  auto* head = new QHBoxLayout;
  head->setSpacing(14);
  auto* icon = new QLabel(body);
  icon->setFixedSize(48, 48);
  // The size is logical. On a screen with ratio 2 this asks for 96 device pixels, so the icon
  // stays sharp in its 48 pixel label.
  icon->setPixmap(appIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* title = selectableLabel("aboutTitle");
  title->setText(text("app.name"));
  // Changing a copy of the label's own font keeps the family and alters only the size.
  QFont big = title->font();
  big.setPixelSize(18);
  title->setFont(big);
  m_version = selectableLabel("aboutVersion");
  m_version->setText(text("about.version", {{"version", TAVRIN_VERSION}}));
  m_version->setProperty("muted", true);
  m_built = selectableLabel("aboutBuilt");
  m_built->setText(text("about.built", {{"date", i18n::longDateTimeText(TAVRIN_BUILD_EPOCH_MS)}}));
  m_built->setProperty("muted", true);
  m_built->setProperty("small", true);
  names->addWidget(title);
  names->addWidget(m_version);
  names->addWidget(m_built);
  head->addLayout(names, 1);
  content()->addLayout(head);

  auto* description = selectableLabel("aboutDescription");
  description->setText(text("about.description"));
  content()->addWidget(description);

  auto* links = new QHBoxLayout;
  links->setSpacing(18);
  links->addWidget(richLabel(body, link(QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"),
                                        text("about.licenseLink"))));
  // Without a configured address the link would lead nowhere, so it is left out.
  const QString source = QStringLiteral(TAVRIN_SOURCE_URL);
  if (!source.isEmpty()) {
    // Assigned in this branch alone, so code that uses m_source has to allow for a dialog without
    // the link.
    m_source = richLabel(body, link(source, text("about.source")));
    links->addWidget(m_source);
  }
  links->addStretch(1);
  content()->addLayout(links);

  auto* subheading = selectableLabel("aboutLibraries");
  subheading->setText(text("about.libraries"));
  QFont semi = subheading->font();
  semi.setWeight(QFont::DemiBold);
  subheading->setFont(semi);
  content()->addSpacing(6);
  content()->addWidget(subheading);

  auto* table = new QGridLayout;
  table->setHorizontalSpacing(14);
  table->setVerticalSpacing(6);
  int column = 0;
  // The order of the keys sets the columns, 0 to 2, and has to agree with the fixed column numbers
  // used for the rows below.
  for (const char* key : {"about.library", "about.purpose", "about.licenseCol"}) {
    auto* heading = selectableLabel("aboutTableHeading");
    heading->setText(text(key));
    heading->setProperty("rowLabel", true);
    table->addWidget(heading, 0, column++);
  }
  // Row 0 holds the headings.
  int row = 1;
  for (const LibraryRow& library : aboutLibraries()) {
    const QString name = QString::fromUtf8(library.name);
    // Collected in step with the rows, so m_names has the order of the table.
    m_names << name;
    auto* nameLabel = richLabel(body, link(QString::fromUtf8(library.home), name));
    nameLabel->setToolTip(QString::fromUtf8(library.home));
    auto* purpose = selectableLabel("aboutPurpose");
    purpose->setText(QString::fromUtf8(library.purpose));
    purpose->setProperty("muted", true);
    auto* licence = selectableLabel("aboutLicence");
    licence->setText(QString::fromUtf8(library.license));
    // Licence names stay on one line; the stretch given to column 1 below lets the purpose take
    // the spare width instead.
    licence->setWordWrap(false);
    table->addWidget(nameLabel, row, 0);
    table->addWidget(purpose, row, 1);
    table->addWidget(licence, row, 2);
    ++row;
  }
  table->setColumnStretch(1, 1);
  content()->addLayout(table);

  m_close = addButton(text("about.close"), true);
  // With the dialog as context object, the connection ends when the dialog is destroyed, so the
  // lambda cannot run with a dangling this.
  QObject::connect(m_close, &QPushButton::clicked, this, [this] { m_onClose(); });
  setOnDismiss([this] { m_onClose(); });
}

// Reads back what the label shows, which is the whole translated message and not the bare version
// number.
QString AboutDialog::versionText() const {
  return m_version->text();
}

QString AboutDialog::builtText() const {
  return m_built->text();
}

}  // namespace tavrin::window
