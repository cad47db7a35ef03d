#include "support/infobox_recorder.h"

InfoBoxRecorder::InfoBoxRecorder() {
    FPrevious = kovrin::SetInfoBoxHandler([this](const std::string& text) {
        FTexts.push_back(text);
        if (OnShow)
            OnShow(text);
    });
}

InfoBoxRecorder::~InfoBoxRecorder() {
    kovrin::SetInfoBoxHandler(std::move(FPrevious));
}
