// KorvelServer: watches the cash drawers of the store and alerts the POS stations.
#include <cstdio>
#include <cstring>

#include <QIcon>
#include <QImageReader>

#include "server_program.h"
#include "shared/alert_file.h"
#include "shell/application.h"

namespace {

const char kHelp[] =
    "Usage: KorvelServer\n"
    "Watches the cash in the store's POS drawers and writes the alert file of each\n"
    "POS whose drawer holds too much (\"KVAlert<POS#>.alt\", for its tray client).\n"
    "Run it with the store's data folder, the folder of the back-office tables, as\n"
    "the working folder: it reads and writes there only. It needs an X11 desktop.\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n";

// The program icon in all its sizes, as the tray client shows it.
QIcon programIcon()
{
    QIcon icon;
    QImageReader reader(":/korvel.ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything else: these touch no file and need no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("KorvelServer " KORVEL_VERSION);
        return 0;
    }
    korvel::Application app(argc, argv);
    QApplication::setWindowIcon(programIcon());
    korvel::prepareWorkingFolder(korvel::Program::Server);
    return korvel::runServerProgram(app);
}
