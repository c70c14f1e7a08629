/* Another X client that holds Ctrl+Alt+U (every lock variant) and prints "pressed" at each press,
 * so that a test can show the app's own grab failed and the press went elsewhere. Prints "held" once
 * the grab is in place; ends when its standard input closes or it is killed. */
#include <xcb/xcb.h>
#include <cstdio>
#include <cstdlib>

int main(void) {
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 2;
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
