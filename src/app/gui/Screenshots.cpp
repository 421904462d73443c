#include "app/gui/Screenshots.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <iostream>

#include "app/gui/ProgramEntry.h"
#include "platform/OsFile.h"

namespace traxel {

namespace {

bool Grab(QWidget* widget, const std::string& file) {
    widget->show();
    widget->raise();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!widget->grab().save(QString::fromStdString(file), "PNG")) {
        std::cerr << "cannot write " << file << std::endl;
        return false;
    }
    std::cout << file << std::endl;
    return true;
}

}  // namespace

int WriteScreenshots(TProgramForms& forms, const std::string& folder) {
    CreateDirectories(folder);
    const std::string dir = IncludeTrailingSlash(folder);
    bool ok = Grab(reinterpret_cast<QWidget*>(forms.window.get()), dir + "main.png");
    return ok ? 0 : 1;
}

}  // namespace traxel
