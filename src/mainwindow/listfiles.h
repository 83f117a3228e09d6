#pragma once
// Names of definition lists typed by the user.

#include <QString>

namespace kal {

// Why a typed list name is refused (French), or an empty string when it is a
// simple file name: not empty, no "/", "\", "..", control character, and not
// starting with "." (such a file would be hidden).
QString listNameRefusal(const QString& name);

// The file name of the list for a typed name: ".lsu" is appended unless the
// name already ends with exactly ".lsu" (case-sensitive).
QString listName(const QString& name);

} // namespace kal
