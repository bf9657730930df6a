#pragma once

#include "CoreMinimal.h"

// Whether FQuorvelPolicyIndexText reads Bytes as the strict JSON reader reads them as a document:
// - it reads them whenever the document parses, and a whole-document reading only then;
// - a plain reading whose records all parse in the plain layout comes only of a document that
//   parses, with the same records (each member's kind and value, numbers to the bit) and the same
//   root otherwise; if a record does not parse, ReadDocument succeeds exactly when the document does.
// False, with OutWhy naming the first disagreement, otherwise. OutPlain tells whether the reading
// was plain throughout (every record parsed in the plain layout).
bool QuorvelPolicyIndexTextAgrees(const TArray<uint8>& Bytes, FString& OutWhy, bool* OutPlain = nullptr);
