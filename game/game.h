// Torivel: the picture-naming game, the engine with this game's three settings.
#pragma once

#include "choice_engine.h"

class Game : public ChoiceGame {
public:
    Game() : ChoiceGame(GameSettings{"Torivel", "brelix_27_picture_naming", 2}) {}
};
