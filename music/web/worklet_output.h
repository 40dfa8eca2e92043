// The sound device of the web edition: the page's audio worklet.
#pragma once

// Muted, the page never makes its audio context; volume 0 to 100 per cent
// scales what the worklet's chip puts out. Before the player starts.
void SetWorkletMusic(bool muted, int volume);
