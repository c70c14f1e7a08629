// Small X11 chores for the end-to-end scripts, on the display of $DISPLAY:
//   x11_desktop root <rrggbb>               paints the root window one colour (what lies under every window)
//   x11_desktop wait-wm                     waits up to 10 s for a window manager (_NET_SUPPORTING_WM_CHECK)
//   x11_desktop compositor                  takes the compositing manager's selection (_NET_WM_CM_S<screen>) and
//                                           holds it, compositing nothing, until killed; prints "owned" once held
//   x11_desktop picture <window> <out.png>  saves what the screen shows where the window is (the server's own
//                                           pixels, not the app's picture of itself) and prints
//                                           "picture <x> <y> <width> <height> black <pixels of pure black>"
//   x11_desktop wait-cm                     waits up to 10 s for a compositing manager (_NET_WM_CM_S<screen>)
//   x11_desktop mean <window|root> <x> <y> <w> <h>
//                                           prints "mean <red> <green> <blue>": the average colour the screen
//                                           shows in that rectangle of the window (its own coordinates; the
//                                           screen's with "root"), cut to the screen
#include <QByteArray>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return a;
}

int paintRoot(xcb_connection_t* c, xcb_screen_t* screen, const char* hex) {
  const uint32_t pixel = uint32_t(std::strtoul(hex, nullptr, 16));
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &pixel);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has done it
  return 0;
}

int waitForWindowManager(xcb_connection_t* c, xcb_screen_t* screen) {
  const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
  for (int i = 0; i < 100; ++i) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    if (found) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "no window manager came up\n");
  return 1;
}

int holdCompositorSelection(xcb_connection_t* c, xcb_screen_t* screen, int screenNumber) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
  const xcb_atom_t selection = atom(c, name.c_str());
  const xcb_window_t owner = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool held = reply && reply->owner == owner;
  std::free(reply);
  if (!held) return 1;
  std::printf("owned\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 0;
}

int waitForCompositor(xcb_connection_t* c, int screenNumber) {
  const xcb_atom_t selection = atom(c, ("_NET_WM_CM_S" + std::to_string(screenNumber)).c_str());
  for (int i = 0; i < 100; ++i) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    if (owned) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "no compositor came up\n");
  return 1;
}

// What the screen shows in a rectangle of the window (its coordinates), cut to the screen; null when none of it is
// on the screen or the screen is not a 24-bit one.
QImage screenPixels(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t window, QRect area, QRect* where) {
  xcb_translate_coordinates_reply_t* origin =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
  if (!origin) return {};
  area.translate(origin->dst_x, origin->dst_y);
  std::free(origin);
  area &= QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  if (area.isEmpty()) return {};
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()),
                                        int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                          nullptr);
  QImage shot;
  if (image && image->depth == 24 && xcb_get_image_data_length(image) >= area.width() * area.height() * 4)
    shot =
        QImage(xcb_get_image_data(image), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32).copy();
  std::free(image);
  if (where) *where = area;
  return shot;
}

int meanColour(xcb_connection_t* c, xcb_screen_t* screen, char** args) {
  const bool root = std::strcmp(args[0], "root") == 0;
  const auto window = root ? screen->root : xcb_window_t(std::strtoul(args[0], nullptr, 0));
  const QRect area(std::atoi(args[1]), std::atoi(args[2]), std::atoi(args[3]), std::atoi(args[4]));
  const QImage shot = screenPixels(c, screen, window, area, nullptr);
  if (shot.isNull()) {
    std::fprintf(stderr, "nothing of window %s there on the screen\n", args[0]);
    return 2;
  }
  long long sum[3] = {0, 0, 0};
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      sum[0] += qRed(line[x]);
      sum[1] += qGreen(line[x]);
      sum[2] += qBlue(line[x]);
    }
  }
  const long long n = static_cast<long long>(shot.width()) * shot.height();
  std::printf("mean %lld %lld %lld\n", sum[0] / n, sum[1] / n, sum[2] / n);
  return 0;
}

int picture(xcb_connection_t* c, xcb_screen_t* screen, const char* windowText, const char* path) {
  const xcb_window_t window = xcb_window_t(std::strtoul(windowText, nullptr, 0));
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t* origin =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
  if (!geometry || !origin) {
    std::fprintf(stderr, "no window %s\n", windowText);
    return 2;
  }
  // The part of the window on the screen.
  const int x = std::max<int>(0, origin->dst_x), y = std::max<int>(0, origin->dst_y);
  const int right = std::min<int>(screen->width_in_pixels, origin->dst_x + geometry->width);
  const int bottom = std::min<int>(screen->height_in_pixels, origin->dst_y + geometry->height);
  std::free(geometry);
  std::free(origin);
  const int w = right - x, h = bottom - y;
  if (w <= 0 || h <= 0) {
    std::fprintf(stderr, "window %s is off the screen\n", windowText);
    return 2;
  }
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), ~0u),
      nullptr);
  if (!image || image->depth != 24 || xcb_get_image_data_length(image) < w * h * 4) {
    std::fprintf(stderr, "the screen is not a 24-bit one with 32-bit pixels\n");
    std::free(image);
    return 2;
  }
  const QImage shot = QImage(xcb_get_image_data(image), w, h, w * 4, QImage::Format_RGB32).copy();
  std::free(image);
  long black = 0;
  for (int row = 0; row < h; ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(row));
    for (int col = 0; col < w; ++col) black += (line[col] & 0xffffff) == 0;
  }
  if (!shot.save(QString::fromLocal8Bit(path), "PNG")) {
    std::fprintf(stderr, "could not write %s\n", path);
    return 2;
  }
  std::printf("picture %d %d %d %d black %ld\n", x, y, w, h, black);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&roots);
  xcb_screen_t* screen = roots.data;
  const std::string command = argv[1];
  int status = 2;
  if (command == "root" && argc == 3) {
    status = paintRoot(c, screen, argv[2]);
  } else if (command == "wait-wm") {
    status = waitForWindowManager(c, screen);
  } else if (command == "compositor") {
    status = holdCompositorSelection(c, screen, screenNumber);
  } else if (command == "wait-cm") {
    status = waitForCompositor(c, screenNumber);
  } else if (command == "mean" && argc == 7) {
    status = meanColour(c, screen, argv + 2);
  } else if (command == "picture" && argc == 4) {
    status = picture(c, screen, argv[2], argv[3]);
  }
  xcb_disconnect(c);
  return status;
}
