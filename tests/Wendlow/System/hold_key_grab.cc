/* Another X client that holds Ctrl+Alt+U (every lock variant) and prints "pressed" at each press,
 * so that a test can show the app's own grab failed and the press went elsewhere. Prints "held" once
 * the grab is in place; ends when its standard input closes or it is killed.
 * With "--focus" it instead maps a window of its own, gives it the keyboard focus and prints "focused",
 * so that a test can show that the app leaves the focus where a person put it. */
#include <xcb/xcb.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int holdFocus(xcb_connection_t* c, xcb_screen_t* screen) {
  xcb_window_t w = xcb_generate_id(c);
  uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_EVENT_MASK, &events);
  xcb_map_window(c, w);
  xcb_flush(c);
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) {
    int type = ev->response_type & ~0x80;
    free(ev);
    if (type == XCB_MAP_NOTIFY) break;
  }
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
  xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL);
  if (!focus || focus->focus != w) return 3;
  free(focus);
  printf("focused\n");
  fflush(stdout);
  while ((ev = xcb_wait_for_event(c))) free(ev);
  return 0;
}

int main(int argc, char** argv) {
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 2;
  if (argc > 1 && std::strcmp(argv[1], "--focus") == 0) return holdFocus(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_keycode_t code = 0;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), NULL);
  if (!map) return 2;
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  for (int k = 0; k <= setup->max_keycode - setup->min_keycode && !code; ++k)
    for (int j = 0; j < map->keysyms_per_keycode; ++j)
      if (syms[k * map->keysyms_per_keycode + j] == 'u') code = (xcb_keycode_t)(setup->min_keycode + k);
  free(map);
  if (!code) return 2;
  for (unsigned extra = 0; extra < 32; ++extra) {
    unsigned locks = ((extra & 1) ? XCB_MOD_MASK_LOCK : 0) | ((extra & 2) ? XCB_MOD_MASK_2 : 0) |
                     ((extra & 4) ? XCB_MOD_MASK_3 : 0) | ((extra & 8) ? XCB_MOD_MASK_5 : 0) |
                     ((extra & 16) ? XCB_MOD_MASK_4 : 0);
    xcb_generic_error_t* e =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, (uint16_t)(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | locks),
                                                  code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (e) return 3;
  }
  printf("held\n");
  fflush(stdout);
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) {
    if ((ev->response_type & ~0x80) == XCB_KEY_PRESS) {
      printf("pressed\n");
      fflush(stdout);
    }
    free(ev);
  }
  return 0;
}
