#pragma once
// The page's services the web side calls (library_wompel.js). Strings it
// returns are malloc'd: the caller frees them.
#include <cstddef>

extern "C" {
void wompel_storage_persist(int* flag);
char* wompel_storage_problem();

void wompel_http_start(int id, int post, const char* url, const char* headersJson, const char* body,
                       std::size_t bodyLength, int timeoutMs, double maxBytes);
int wompel_http_poll(int id, double* progress);
char* wompel_http_outcome(int id);
std::size_t wompel_http_body_size(int id);
void wompel_http_body(int id, char* to);
void wompel_http_forget(int id);
int wompel_probe_server(const char* url, int timeoutMs);

int wompel_share(const char* title, const char* text);
int wompel_clipboard(const char* text);
int wompel_open_url(const char* url);
void wompel_text_input(int on);
int wompel_keyboard_shown();
int wompel_full_screen(int on);
}
