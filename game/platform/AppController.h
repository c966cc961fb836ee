#pragma once
// The program's shell: reads the command line and the environment, builds
// the window's view, its content controller (RootViewController) and the
// container that holds it and serves as the service desk
// (ContainerViewController, which carries out the game's sign-in,
// leaderboard, report and share requests), hands the view to the director,
// runs the application (which launches the game through its delegate; the
// window's first layout follows at the main loop's first turn) and, once the
// run ends, writes any preferences still owed, ends the audio engine and the
// director and gives the exit code. A closed window, a termination signal,
// the end of a headless run and GameFlow::quit all leave this way, the first
// three through the background step first.
#include <string>

class AppController {
 public:
  struct Options {
    bool tablet = false;
  };
  // The only option is --tablet; anything else is refused with a message.
  static bool parseArguments(int argc, const char* const* argv, Options* options, std::string* error);

  // The whole program; returns the process's exit code: 0 when the run
  // ended with everything saved, 1 for bad input or a view that cannot be
  // made, kExitNotSaved when the preferences (the round being played among
  // them) could not all be written at exit.
  static constexpr int kExitNotSaved = 2;
  static int main(int argc, const char* const* argv);
};
