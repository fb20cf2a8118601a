// The menu command: puts the video post into the active render setting and prepares the scene.
#pragma once

#include "c4d/c4d_plugin.h"

class DbkCommand : public CommandData {
  public:
    Bool Execute(BaseDocument* doc) override;
};

bool RegisterDbkCommand();
