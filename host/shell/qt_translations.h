#pragma once

#include <QCoreApplication>

namespace tavrin::host {

// Installs Qt's own Czech texts (its file, save and print dialogs, the question boxes'
// buttons, the text fields' context menus) into `application`. They come from the
// system's Qt translations; where they are missing Qt's English stays and a line on
// standard error says so. Returns whether they were installed.
bool installQtTranslations(QCoreApplication& application);

}  // namespace tavrin::host
