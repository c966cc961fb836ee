#pragma once
// The game's face of the game service: sign-in, the leaderboard screen and
// score reports go out through the platform bridge; the sign-in answer
// comes back as a custom event of the engine. Nothing else is answered.
#include "engine/foundation/Ref.h"

class GameServiceClient : public vane::Ref {
 public:
  static constexpr const char* kConnectedEvent = "onGameServiceConnected";
  static constexpr const char* kConnectionFailedEvent = "onGameServiceConnectionFailed";

  // Created on first use and kept for the life of the process.
  static GameServiceClient* getInstance();

  void authenticate();
  void openLeaderboard();
  void reportBestScore(int best);
  void reportMaxNumber(int max);

  // Dispatch kConnectedEvent / kConnectionFailedEvent, with no user data.
  void onConnected();
  void onConnectionFailed();

 protected:
  GameServiceClient() = default;
  ~GameServiceClient() override = default;
};
