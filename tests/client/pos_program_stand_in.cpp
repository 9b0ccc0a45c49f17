// Stands in for the program a clerk works in, for the desktop tests:
//   pos_program_stand_in KEY_LOG       a full-screen window that takes the keyboard
//                                      focus and appends every key typed into it to KEY_LOG
//   pos_program_stand_in --close WIN   sends window WIN the close request a window
//                                      manager sends (WM_DELETE_WINDOW), then ends
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

namespace {

class KeyLog : public QWidget {
public:
    explicit KeyLog(const QString& path) : log_(path)
    {
        setWindowTitle("POS program");
        log_.open(QIODevice::Append);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        log_.write(e->text().toUtf8());
        log_.flush();
    }

private:
    QFile log_;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

int sendClose(const char* window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(std::strtoul(window, nullptr, 0));
    e.type = atom(c, "WM_PROTOCOLS");
    e.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--close") == 0) return sendClose(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pos_program_stand_in KEY_LOG | --close WINDOW\n");
        return 2;
    }
    QApplication app(argc, argv);
    KeyLog w(QString::fromLocal8Bit(argv[1]));
    w.setStyleSheet("background: navy");
    w.showFullScreen();
    w.activateWindow();
    return app.exec();
}
