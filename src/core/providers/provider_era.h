#pragma once

class ProviderContainer;

// Starts a new era of `container`: an entry built from now on no longer sees the value it
// had before (an asynchronous entry that reloads shows no data of the last era meanwhile,
// where it otherwise keeps its last data). For a change of the active account, whose data
// must never stand in for the next account's.
void startProviderEra(ProviderContainer &container);
