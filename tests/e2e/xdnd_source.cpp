// xdnd_source WINDOW-ID PATH...: drops the files onto the window as a file
// manager does, through the X drag and drop protocol (an enter, a position
// in the middle of the window, the drop, the paths handed over as a
// text/uri-list selection); ends 0 once the window said it finished.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A path as the uri-list carries it: file://, bytes other than the
// unreserved ones and '/' as %XX.
std::string FileUri(const std::string& path) {
    // Bytes are taken as unsigned char so that those above 127 give a table index from 0 to 15. A
    // space (0x20) becomes %20, and the two bytes of a UTF-8 e acute, 0xC3 0xA9, become %C3%A9.
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Fills the five longs of a format 32 client message. With an empty event mask the X server
// delivers it to the client that created the target window, whatever events that client selected.
void Send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &ev);
    XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xdnd_source WINDOW-ID PATH...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    std::string list;
    // Every URI ends in CR LF, the last one too, as text/uri-list asks. The list is built before
    // the exchange begins, so it is ready whenever the target requests it.
    for (int i = 2; i < argc; ++i) list += FileUri(argv[i]) + "\r\n";

    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
               selection = atom("XdndSelection"), copy = atom("XdndActionCopy"), uriList = atom("text/uri-list");

    // The window must take drops, in a version of the protocol we speak.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &items, &after, &data) != Success ||
        items < 1 || !data) {
        std::fprintf(stderr, "xdnd_source: the window takes no drops\n");
        return 3;
    }
    // Xlib hands back format 32 items as longs, hence the read through Atom*. The lower version
    // wins: a window announcing 4 is spoken to in 4, one announcing 6 in 5.
    const long version = std::min(5L, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);

    // Never mapped: the window exists to own the selection and to be the address the target
    // answers to. It owns the selection before the enter message goes out, so a request can be
    // served from then on.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, target, &attrs);
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), attrs.width / 2, attrs.height / 2, &rootX, &rootY, &child);

    // The version sits in the top byte, so 5 gives 0x05000000. The lowest bit stays clear, which
    // says that the types offered all fit in the last three longs.
    Send(d, target, enter, static_cast<long>(source), version << 24, static_cast<long>(uriList), 0, 0);
    // Root coordinates are packed with x in the high 16 bits: 400, 300 becomes 400 * 65536 + 300 =
    // 26214700.
    Send(d, target, position, static_cast<long>(source), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
         static_cast<long>(copy));
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == status) {
            // Bit 0 of the status says whether the target accepts a drop at this position.
            if (!(ev.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "xdnd_source: the window refused the drop\n");
                return 4;
            }
            Send(d, target, drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
        } else if (ev.type == SelectionRequest) {
            const XSelectionRequestEvent& req = ev.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = req.requestor;
            reply.xselection.selection = req.selection;
            reply.xselection.target = req.target;
            reply.xselection.time = req.time;
            // None tells the requestor that the conversion failed, and stays for any target but
            // the URI list. Otherwise the property is written before the notify, because the
            // requestor reads it on that event.
            reply.xselection.property = None;
            if (req.target == uriList && req.property != None) {
                XChangeProperty(d, req.requestor, req.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.xselection.property = req.property;
            }
            XSendEvent(d, req.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == finished) {
            // Closing the connection destroys the source window and ends its selection ownership,
            // so it waits until the target has finished with the data.
            XCloseDisplay(d);
            return 0;
        }
    }
}
