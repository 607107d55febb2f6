// The base of every top-level scene: a task with a link to the application
// object, set by the scene factory.
#pragma once

#include "engine/base/Mediator.h"
#include "engine/tasks/Task.h"

class CApp;

class IGameTask : public DuruZudo::ITask, public TovoGameSDK4th::Base::Template::mediator<CApp> {
public:
    ~IGameTask() override = default;
};
