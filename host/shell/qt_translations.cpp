#include "host/shell/qt_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>

namespace tavrin::host {

bool installQtTranslations(QCoreApplication& application) {
  // The interface is Czech whatever the system's language, so Qt's texts are too.
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QLocale::Czech, QLocale::Czechia), "qtbase", "_", folder) ||
      !QCoreApplication::installTranslator(translator)) {
    std::cerr << "tavrin: Qt's Czech texts (qtbase_cs.qm) are not in " << folder.toStdString()
              << "; its dialogs stay English\n";
    delete translator;
    return false;
  }
  return true;
}

}  // namespace tavrin::host
