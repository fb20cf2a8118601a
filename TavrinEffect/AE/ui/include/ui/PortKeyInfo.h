// The two per-call contexts of a port's event: the caller's, which brings the render data up to date, and
// the record's own, which the elements use with the brush values the record read.
#pragma once

struct KeyInfo;
struct TavrinPortData;

/// Marks the caller's context as made by a user-interface event.
void MarkUIEventKeyInfo(KeyInfo& key);
/// The record's own context takes the brush colour and "Opacity" (percent) that the record read for the
/// event.
void TakePortBrush(const TavrinPortData& data, KeyInfo& key);
