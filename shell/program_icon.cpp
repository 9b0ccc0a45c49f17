#include "program_icon.h"

#include <QImageReader>
#include <QPixmap>

// The icon is a resource of this static library, which the programs must
// load themselves; outside any namespace, as Qt's macro needs.
static void initProgramIconResource() { Q_INIT_RESOURCE(program_icon); }

namespace korvel {

QIcon programIcon()
{
    initProgramIconResource();
    QIcon icon;
    QImageReader reader(":/korvel.ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

}  // namespace korvel
