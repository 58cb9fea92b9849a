// The model at its defaults, taken as the start and as the configuration last saved, as the
// program starts, with the one route its edits take.
#pragma once

#include "app/configuration_edits.h"
#include "model/observed_model.h"

#include <gtest/gtest.h>

namespace tarvex {

struct EditedDefaults : ::testing::Test {
    EditedDefaults() {
        model.SetDefaultSettings();
        history.Record(NewChangeName);
        history.MarkClean();
    }

    ObservedModel observed;
    modSettings& model = observed.Model;
    UndoHistory history{observed.Model};
    ConfigurationEdits changes{observed.Model, history};
};

} // namespace tarvex
