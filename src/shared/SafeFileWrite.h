#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Writing a user's files so that they are either wholly written or not touched at all.
//
// JUCE's FileOutputStream does not notice a short write (a full disk, a file-size limit): its
// flush() drops the count the system returns, and the stream's status stays "ok". Everything here
// writes through a hidden temporary sibling with its own loop over write(2), so that a file
// reaches its name only after every byte is in it and on the disk (fsync), and a failure leaves
// whatever was there before exactly as it was.
namespace mw::files
{

// Replaces (or creates) target with the bytes. Returns false, with target untouched and no
// temporary left behind, when any byte did not make it.
bool replaceWithBytes (const juce::File& target, const void* data, size_t size);
bool replaceWithBytes (const juce::File& target, const juce::MemoryBlock& bytes);

// The name a new file gets on its n-th try, n from 1.
using NameForTry = std::function<juce::String (int n)>;

// Writes the bytes under the first name of folder that no file has, never replacing one: the
// name is claimed in the same step that puts the finished file there, so two writers racing for
// one name both end up with a file of their own. Returns the file, or an empty File on failure.
juce::File createWithBytes (const juce::File& folder, const NameForTry& nameForTry, const void* data, size_t size);
juce::File createWithBytes (const juce::File& folder, const NameForTry& nameForTry, const juce::MemoryBlock& bytes);

// The hidden temporaries of target that no writer holds any more (a write killed half-way), and
// removes them. Returns how many went.
int removeAbandonedTemporaries (const juce::File& target);

// The hidden temporary names of target start with this.
juce::String temporaryPrefixFor (const juce::File& target);

} // namespace mw::files
