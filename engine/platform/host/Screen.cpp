/*
 * Holds the idiom in one file-wide variable, Phone until setIdiom is called; width and height
 * derive the window size from it on each call.
 */
#include "engine/platform/host/Screen.h"

namespace vane {
namespace host {

namespace {
Screen::Idiom g_idiom = Screen::Idiom::Phone;
}  // namespace

Screen::Idiom Screen::idiom() { return g_idiom; }

void Screen::setIdiom(Idiom idiom) { g_idiom = idiom; }

int Screen::width() { return g_idiom == Idiom::Tablet ? 600 : 540; }

int Screen::height() { return g_idiom == Idiom::Tablet ? 800 : 960; }

}  // namespace host
}  // namespace vane
