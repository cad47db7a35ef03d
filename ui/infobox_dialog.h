#pragma once

namespace kovrin {

// Makes InfoBox show a modal information box titled "Bilgi" with one button "Tamam".
void InstallInfoBoxDialog();

} // namespace kovrin
