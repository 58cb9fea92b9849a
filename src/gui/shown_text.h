// The application's texts as the windows show them.
#pragma once

#include "seams/core_seams.h"

#include <QString>

#include <string>

namespace tarvex {

// A text of the application, in UTF-8 with its lines joined by LineBreak, as Qt's labels and
// message boxes take it.
inline QString ShownText(const std::string& text) {
    return QString::fromStdString(text).replace(QString::fromLatin1(LineBreak),
                                                QStringLiteral("\n"));
}

} // namespace tarvex
