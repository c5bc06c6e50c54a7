// The keys of the destination picker: F shows the full directory until a
// mouse button is pressed; M makes the directory named after the clicked
// archive and enters it.
#pragma once

void FullViewKey();
void ArcDirectoryKey();
