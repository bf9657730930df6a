#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;

// The field names of an index record and of one of its sources, in the order the reader checks
// them.
namespace QuorvelPolicyIndexFields
{
	inline constexpr int32 RecordCount = 10;
	inline constexpr const TCHAR* Record[RecordCount] = {TEXT("packagePath"), TEXT("objectPath"), TEXT("classPath"), TEXT("policyFile"),
		TEXT("policySha256"), TEXT("policyBytes"), TEXT("mapPackages"), TEXT("mapSourcePackages"), TEXT("mapSourceRoots"), TEXT("sourceFiles")};
	inline constexpr int32 SourceCount = 4;
	inline constexpr const TCHAR* Source[SourceCount] = {TEXT("root"), TEXT("path"), TEXT("sha256"), TEXT("bytes")};
}

// A value of a record read from the index's text: missing, a string, a number, an array (a
// record's member) or an object of a source's fields (an array's element).
enum class EQuorvelIndexTextKind : uint8
{
	Missing,
	String,
	Number,
	Array,
	Object,
};

struct FQuorvelIndexTextValue
{
	EQuorvelIndexTextKind Kind = EQuorvelIndexTextKind::Missing;
	FString String;
	double Number = 0;
};

// An element of a record's array: a string, or an object whose fields are a source's
// (QuorvelPolicyIndexFields::Source order), each missing, a string or a number.
struct FQuorvelIndexTextElement : FQuorvelIndexTextValue
{
	FQuorvelIndexTextValue Fields[QuorvelPolicyIndexFields::SourceCount];
};

// A record's member: a string, a number or an array of elements.
struct FQuorvelIndexTextMember : FQuorvelIndexTextValue
{
	TArray<FQuorvelIndexTextElement> Elements;
};

// One record, its members in QuorvelPolicyIndexFields::Record order.
struct FQuorvelIndexRecordText
{
	FQuorvelIndexTextMember Members[QuorvelPolicyIndexFields::RecordCount];
};

// The policy index as read from its file: its bytes, their digest and what was parsed of them.
//
// An index in the plain layout that the SDK's writer makes is read without a document of its
// records: the records' array is found, the document is parsed with that array left empty, and each
// record is parsed later from its own part of the bytes, on any thread. The plain layout: records
// that are objects of the record's fields only, each once and in its exact letter case; strings of
// printable ASCII without escapes; whole numbers of at most 15 digits; arrays of strings or of
// objects of a source's fields. Such a text is JSON exactly when the document without the records
// is, and it reads as the same values.
//
// Anything else is parsed as a whole document, as QuorvelFiles::ReadJson does (the reading falls
// back to the document); so is a plain index once a check must know that the whole text is JSON.
class FQuorvelPolicyIndexText
{
public:
	// Reads the file with QuorvelFiles::ReadJson's limits and checks and digests its bytes. False,
	// with nothing held, when it cannot be read or the document is no JSON object.
	bool Read(const FString& Path, int64 MaxBytes);
	// Reads Bytes as Read reads a file's (for tests and fuzzing).
	bool ReadBytes(TArray<uint8>&& Bytes, int64 MaxBytes);
	// Parses the whole document now and drops the plain reading; false when the text is no JSON
	// object (nothing is held then).
	bool ReadDocument();

	bool IsRead() const { return Root.IsValid(); }
	bool IsPlain() const { return bPlain; }
	// The digest of the file's bytes (64 lower-case hexadecimal characters).
	const FString& GetSha256() const { return Sha256; }
	// The root object; in the plain reading its "packages" array is empty.
	const FJsonObject& GetRoot() const { return *Root; }
	// The number of records: the plain reading's, else the document's "packages" array's, or -1
	// when the document has no such array.
	int32 NumRecords() const;
	// The record at Position of the plain reading; false when it is not in the plain layout.
	bool ParseRecord(int32 Position, FQuorvelIndexRecordText& Out) const;
	// The document's records (the "packages" array); the whole-document reading only, and only
	// when NumRecords is not -1.
	TArray<TSharedPtr<FJsonValue>>& GetDocumentRecords();

	// Frees what is held.
	void Reset();

private:
	// The plain reading of Bytes, else false.
	bool ReadPlain();

	TArray<uint8> Bytes;
	int64 MaxBytes = 0;
	FString Sha256;
	TSharedPtr<FJsonObject> Root;
	bool bPlain = false;
	// Each record's first byte and the byte after it.
	TArray<TPair<int32, int32>> Spans;
};
