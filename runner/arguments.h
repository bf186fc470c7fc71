// The runner's command line. Qt never sees it (it reads options such as -platformpluginpath from argv,
// which a crafted link could use to load a library); the only thing taken from it is the link.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace nuvrel::runner {

// argv[1..] as text; argv[0] is the program.
QStringList argumentsFromArgv(int argc, char** argv);

// The first argument that starts with "nuvrel:" (any case); every other argument is ignored.
std::optional<QString> linkFromArguments(const QStringList& arguments);

} // namespace nuvrel::runner
