#pragma once

#include <QtGlobal>

// Makes the C library give freed memory back to the system at once, for the whole process.
// A batch decodes picture after picture on several threads; by default the allocator keeps the
// freed buffers of earlier pictures (and raises its threshold for mapping large blocks as it
// sees them freed), so the process grows to more than the pictures in hand. With fixed
// thresholds every block of 1 MB or more (pictures, decoder buffers) is mapped on its own and
// unmapped when freed, and free memory above 1 MB at the top of a heap is returned. Call once,
// early in main. Does nothing where the C library has no such settings.
void ReturnFreedMemoryPromptly();

// While one picture is worked on at a time, keeps the decoders' large buffers for the next
// picture instead of mapping fresh memory for each (the fresh pages cost a page fault each
// and most of a run's system time): blocks up to 32 MB come from the heap and up to 64 MB of
// free memory stays at its top; larger blocks (whole pictures) are still mapped on their own
// and returned when freed; the threads share one heap (the worker's blocks are freed by the
// thread that writes its pictures). With several pictures at once each worker's heap would
// keep its own share, so the prompt thresholds stay. ReturnFreedMemoryPromptly restores them and
// gives the kept memory back.
void KeepBuffersBetweenPictures(int picturesAtOnce);

// The machine's physical memory in bytes; 0 when the system does not say.
qint64 PhysicalMemoryBytes();
