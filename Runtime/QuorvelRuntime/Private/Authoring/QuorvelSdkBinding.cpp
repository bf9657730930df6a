/*
 * Reads the JSON descriptor at the front of an SDK archive and decides whether that SDK fits the
 * installed editor. The archive's first entry is parsed by hand and must be an uncompressed
 * "sdk.json". A descriptor that shows only the built-in layout and no native files is free of any
 * particular editor build; otherwise its build id must match, and its module digests too where
 * they are required or present. In either case the editor receipt is compared with the engine's
 * module list and with the library files on disk.
 */
#include "QuorvelSdkBinding.h"

#include "Common/QuorvelAscii.h"

#include "Authoring/QuorvelAuthoringMessages.h"
#include "Common/QuorvelFailure.h"
#include "QuorvelFiles.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Serialization/Archive.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Templates/UniquePtr.h"

namespace Messages = QuorvelAuthoringMessages;

namespace
{
	// A ZIP local file header has a fixed part of 30 bytes, followed by the entry's name, its
	// extra field and then its data.
	constexpr int64 LocalHeaderSize = 30;
	// The length of "sdk.json" without a terminating zero.
	constexpr int64 DescriptorNameLength = 8;
	constexpr int64 EngineModuleListMaxBytes = 4194304;

	// ZIP numbers are little-endian, so the bytes 0x08 0x00 read as 8. Joining single bytes works
	// for any alignment and host byte order.
	uint16 ReadU16(const uint8* Bytes)
	{
		return static_cast<uint16>(Bytes[0] | (Bytes[1] << 8));
	}

	uint32 ReadU32(const uint8* Bytes)
	{
		// Each byte is widened before the shift; otherwise a top byte of 0x80 or more, shifted by
		// 24, would overflow a signed int.
		return static_cast<uint32>(Bytes[0]) | (static_cast<uint32>(Bytes[1]) << 8) | (static_cast<uint32>(Bytes[2]) << 16) | (static_cast<uint32>(Bytes[3]) << 24);
	}

	// Closes the reader on every way out.
	struct FReaderCloser
	{
		void operator()(FArchive* Reader) const
		{
			Reader->Close();
			delete Reader;
		}
	};

	// Demands the exact JSON type because Unreal's getters convert, for example a string "1" to a
	// number. The getters below build on it, so for them a field of the wrong type is the same as
	// a missing one.
	TSharedPtr<FJsonValue> FieldOfType(const FJsonObject& Object, const TCHAR* Name, EJson Type)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Name);
		return Value.IsValid() && Value->Type == Type ? Value : TSharedPtr<FJsonValue>();
	}

	bool GetString(const FJsonObject& Object, const TCHAR* Name, FString& OutText)
	{
		const TSharedPtr<FJsonValue> Value = FieldOfType(Object, Name, EJson::String);
		return Value.IsValid() && Value->TryGetString(OutText);
	}

	bool GetNumber(const FJsonObject& Object, const TCHAR* Name, double& OutNumber)
	{
		const TSharedPtr<FJsonValue> Value = FieldOfType(Object, Name, EJson::Number);
		return Value.IsValid() && Value->TryGetNumber(OutNumber);
	}

	// The result is borrowed from Object, which must outlive it and keep the field.
	const FJsonObject* GetObject(const FJsonObject& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = FieldOfType(Object, Name, EJson::Object);
		const TSharedPtr<FJsonObject>* Inner = nullptr;
		return Value.IsValid() && Value->TryGetObject(Inner) && Inner->IsValid() ? Inner->Get() : nullptr;
	}

	// As with GetObject, the array stays owned by Object; null means missing or of another type,
	// while an empty array is a valid result.
	const TArray<TSharedPtr<FJsonValue>>* GetArray(const FJsonObject& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = FieldOfType(Object, Name, EJson::Array);
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		return Value.IsValid() && Value->TryGetArray(Items) ? Items : nullptr;
	}

	bool IsNonEmptyString(const FJsonObject& Object, const TCHAR* Name)
	{
		FString Text;
		return GetString(Object, Name, Text) && !Text.IsEmpty();
	}

	bool HasValidIdentity(const FJsonObject& Descriptor)
	{
		double Format = 0.0;
		FString ContractId;
		return GetNumber(Descriptor, TEXT("formatVersion"), Format) && (Format == 1.0 || Format == 2.0) && IsNonEmptyString(Descriptor, TEXT("gameId"))
			&& GetString(Descriptor, TEXT("contractId"), ContractId) && ContractId.Len() == 64 && IsNonEmptyString(Descriptor, TEXT("engineVersion"))
			&& IsNonEmptyString(Descriptor, TEXT("editorBuildId"));
	}

	// A missing field is not an empty array: the list must be present and hold nothing.
	bool IsEmptyArray(const FJsonObject& Object, const TCHAR* Name)
	{
		const TArray<TSharedPtr<FJsonValue>>* Items = GetArray(Object, Name);
		return Items != nullptr && Items->Num() == 0;
	}

	// Either the folder or the extension is enough: "modules/readme.txt" counts by its folder and
	// "Tools/Setup.EXE" by its extension.
	bool IsNativeFileKey(const FString& Key)
	{
		if (Key.StartsWith(TEXT("modules/"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		const FString Extension = FPaths::GetExtension(Key).ToLower();
		return Extension == TEXT("dll") || Extension == TEXT("modules") || Extension == TEXT("exe") || Extension == TEXT("uplugin");
	}

	const FJsonObject* GetDigestTable(const FJsonObject& Object)
	{
		const FJsonObject* Table = GetObject(Object, TEXT("authoringModuleSha256"));
		// Only the count is tested here. ValidateSDKBinding then looks up each built-in name, and
		// the two tests together leave no room for an unknown entry.
		return Table != nullptr && Table->Values.Num() == 4 ? Table : nullptr;
	}

	using QuorvelFailure::Fail;
}

bool QuorvelSDKBundle::ReadMetadata(const FString& SdkPath, TSharedPtr<FJsonObject>& OutDescriptor, FString& OutError)
{
	OutDescriptor.Reset();
	OutError.Reset();
	if (!SdkPath.EndsWith(TEXT(".qvsdk"), ESearchCase::IgnoreCase))
	{
		return Fail(OutError, Messages::SdkWrongFile);
	}
	TUniquePtr<FArchive, FReaderCloser> Reader(IFileManager::Get().CreateFileReader(*SdkPath));
	// At least 30 + 8 = 38 bytes must exist, so that the header and the name can both be read
	// within the file.
	if (!Reader || Reader->TotalSize() < LocalHeaderSize + DescriptorNameLength)
	{
		return Fail(OutError, Messages::SdkWrongFile);
	}
	const int64 FileSize = Reader->TotalSize();

	uint8 Header[LocalHeaderSize];
	Reader->Serialize(Header, LocalHeaderSize);
	const uint16 Flags = ReadU16(Header + 6);
	const uint16 Method = ReadU16(Header + 8);
	const uint32 CompressedSize = ReadU32(Header + 18);
	const uint32 Size = ReadU32(Header + 22);
	const uint16 NameLength = ReadU16(Header + 26);
	const uint16 ExtraLength = ReadU16(Header + 28);
	// The flag mask refuses encrypted entries and those whose sizes come only after the data.
	// Method 0 means stored, so both sizes must agree and the bytes can be read directly. Size is
	// bounded here, before it decides how much memory is allocated.
	const bool bHeaderValid = !Reader->IsError() && Header[0] == 0x50 && Header[1] == 0x4B && Header[2] == 0x03 && Header[3] == 0x04
		&& (Flags & 0x0009) == 0 && Method == 0 && CompressedSize == Size && Size >= 1 && Size <= MaxDescriptorBytes
		&& NameLength == DescriptorNameLength;
	// With an extra field of 20 bytes the data starts at 30 + 8 + 20 = 58. The 64-bit sum cannot
	// overflow when Size is added.
	const int64 DataOffset = LocalHeaderSize + DescriptorNameLength + ExtraLength;
	if (!bHeaderValid || FileSize < DataOffset + static_cast<int64>(Size))
	{
		return Fail(OutError, Messages::SdkBadHeader);
	}

	uint8 Name[DescriptorNameLength];
	Reader->Serialize(Name, DescriptorNameLength);
	// The name has no terminating zero, so it is compared as eight raw bytes, which also makes
	// case count.
	if (Reader->IsError() || FMemory::Memcmp(Name, "sdk.json", DescriptorNameLength) != 0)
	{
		return Fail(OutError, Messages::SdkBadFirstEntry);
	}

	TArray<uint8> Data;
	Data.SetNumUninitialized(static_cast<int32>(Size));
	// After the name the reader stands at the extra field, which this seek skips.
	Reader->Seek(DataOffset);
	Reader->Serialize(Data.GetData(), Size);
	const bool bReadFailed = Reader->IsError();
	// One trailing zero byte is allowed and dropped; any other zero byte would hide what follows it.
	int32 TextBytes = Data.Num();
	if (TextBytes > 0 && Data[TextBytes - 1] == 0)
	{
		--TextBytes;
	}
	bool bZeroInText = false;
	for (int32 Index = 0; Index < TextBytes && !bZeroInText; ++Index)
	{
		bZeroInText = Data[Index] == 0;
	}
	// The length is passed explicitly because the data need not end in a zero byte.
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data.GetData()), TextBytes);
	const FString Text(Converted.Length(), Converted.Get());
	TSharedPtr<FJsonObject> Descriptor;
	if (bReadFailed || bZeroInText || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Descriptor) || !Descriptor.IsValid()
		|| !HasValidIdentity(*Descriptor))
	{
		return Fail(OutError, Messages::SdkBadIdentity);
	}

	// A missing flag means that the offline runtime is supported, which is the stricter case for
	// the validation test below.
	bool bOfflineRuntime = true;
	if (const TSharedPtr<FJsonValue> Flag = Descriptor->TryGetField(TEXT("offlineRuntimeSupported")))
	{
		if (Flag->Type != EJson::Boolean || !Flag->TryGetBool(bOfflineRuntime))
		{
			return Fail(OutError, Messages::SdkBadRuntimeFlag);
		}
	}
	const FJsonObject* Validation = GetObject(*Descriptor, TEXT("offlineValidation"));
	const TSharedPtr<FJsonValue> Passed = Validation != nullptr ? FieldOfType(*Validation, TEXT("passed"), EJson::Boolean) : TSharedPtr<FJsonValue>();
	bool bPassed = false;
	// "passed" must be present as a boolean in every case. Its value may be false only when the
	// descriptor states "offlineRuntimeSupported" as false.
	if (!Passed.IsValid() || !Passed->TryGetBool(bPassed) || (!bPassed && bOfflineRuntime))
	{
		return Fail(OutError, Messages::SdkOfflineNotPassed);
	}

	// Handed out only after every check, so on failure the caller is left with the null set at the
	// start.
	OutDescriptor = Descriptor;
	return true;
}

// True is the answer whenever something is missing or of the wrong type. False needs the built-in
// layout in both the descriptor and its receipt, empty lists of extra modules and plugins, and no
// native file.
bool QuorvelSDKBundle::RequiresEditorBuildBinding(const FJsonObject& Descriptor)
{
	if (!QuorvelAuthoringPaths::IsBuiltinAuthoringLayoutBlock(Descriptor))
	{
		return true;
	}
	const FJsonObject* Receipt = GetObject(Descriptor, TEXT("receipt"));
	if (Receipt == nullptr || !QuorvelAuthoringPaths::IsBuiltinAuthoringLayoutBlock(*Receipt))
	{
		return true;
	}
	if (!IsEmptyArray(Descriptor, TEXT("projectModules")) || !IsEmptyArray(*Receipt, TEXT("approvedModules"))
		|| !IsEmptyArray(*Receipt, TEXT("approvedPlugins")))
	{
		return true;
	}
	const FJsonObject* ModuleDigests = GetObject(*Receipt, TEXT("moduleSha256"));
	const FJsonObject* Files = GetObject(Descriptor, TEXT("files"));
	// The digest table must exist and be empty; leaving it out is not taken as proof that there
	// are no extra modules.
	if (ModuleDigests == nullptr || ModuleDigests->Values.Num() != 0 || Files == nullptr)
	{
		return true;
	}
	// Only the keys, which are the file paths, are looked at; one native file is enough to require
	// binding.
	for (const TPair<FString, TSharedPtr<FJsonValue>>& File : Files->Values)
	{
		if (IsNativeFileKey(File.Key))
		{
			return true;
		}
	}
	return false;
}

// Checks run from the cheap JSON comparisons to hashing the libraries, and the first failure
// decides the message.
bool QuorvelAuthoringPaths::ValidateSDKBinding(const FJsonObject& EditorReceipt, const FJsonObject& SdkDescriptor, FString& OutError)
{
	OutError.Reset();
	const bool bBound = QuorvelSDKBundle::RequiresEditorBuildBinding(SdkDescriptor);
	const bool bSdkDigests = bBound && SdkDescriptor.HasField(TEXT("authoringModuleSha256"));

	double Format = 0.0;
	if (!GetNumber(SdkDescriptor, TEXT("formatVersion"), Format) || (Format != 1.0 && Format != 2.0))
	{
		return Fail(OutError, Messages::SdkUnsupportedFormat);
	}

	const FJsonObject* ReceiptDigests = GetDigestTable(EditorReceipt);
	// A bound SDK of format 1 must carry digests. One of format 2 may leave them out, but if the
	// field is there it has to be a proper table. For an SDK that is not bound, the field is
	// ignored.
	const bool bCheckSdkDigests = bSdkDigests || (bBound && Format == 1.0);
	const FJsonObject* SdkDigests = bCheckSdkDigests ? GetDigestTable(SdkDescriptor) : nullptr;
	// The editor receipt needs its table in every case, because the libraries are checked against
	// it even when the SDK is not bound.
	if (ReceiptDigests == nullptr || (bCheckSdkDigests && SdkDigests == nullptr))
	{
		return Fail(OutError, Messages::BindingMissing);
	}

	const FString BinariesDir = FPaths::ConvertRelativePathToFull(FPaths::EngineDir()) / TEXT("Binaries/Win64");
	TSharedPtr<FJsonObject> ModuleList;
	if (!QuorvelFiles::ReadJson(BinariesDir / TEXT("UnrealEditor.modules"), EngineModuleListMaxBytes, ModuleList, OutError))
	{
		return false;
	}

	FString BuildId;
	FString ReceiptBuildId;
	FString SdkBuildId;
	const FJsonObject* Modules = GetObject(*ModuleList, TEXT("Modules"));
	// The engine's own module list supplies the reference id. The receipt must equal it in every
	// case, the SDK only when it is bound, though an unbound SDK must still name some build id.
	const bool bBuildMatches = GetString(*ModuleList, TEXT("BuildId"), BuildId) && !BuildId.IsEmpty()
		&& GetString(EditorReceipt, TEXT("editorBuildId"), ReceiptBuildId) && ReceiptBuildId.Equals(BuildId, ESearchCase::IgnoreCase)
		&& GetString(SdkDescriptor, TEXT("editorBuildId"), SdkBuildId) && !SdkBuildId.IsEmpty()
		&& (!bBound || SdkBuildId.Equals(BuildId, ESearchCase::IgnoreCase)) && Modules != nullptr;
	if (!bBuildMatches)
	{
		return Fail(OutError, Messages::SdkBuildIdDiffers);
	}

	for (const TCHAR* ModuleName : BuiltinModules)
	{
		FString Digest;
		FString SdkDigest;
		FString FileName;
		// The order matters: SdkDigests may be null and is reached only when bCheckSdkDigests is
		// set, where null was ruled out above. The file name must be a plain ".dll" name without a
		// folder, so that the library is looked for directly in BinariesDir.
		const bool bEntryMatches = GetString(*ReceiptDigests, ModuleName, Digest) && Digest.Len() == 64
			&& (!bCheckSdkDigests || (GetString(*SdkDigests, ModuleName, SdkDigest) && SdkDigest.Equals(Digest, ESearchCase::IgnoreCase)))
			&& GetString(*Modules, ModuleName, FileName) && QuorvelFiles::IsSafeRelativePath(FileName) && !FileName.Contains(TEXT("/"))
			&& FileName.EndsWith(TEXT(".dll"), ESearchCase::IgnoreCase);
		if (!bEntryMatches)
		{
			return Fail(OutError, FString(Messages::BindingDiffers) + ModuleName);
		}
		// Testing the receipt's digest covers the SDK's as well, since the two were found equal
		// apart from case.
		if (!QuorvelAscii::IsLowerHex(Digest))
		{
			return Fail(OutError, FString(Messages::InvalidModuleSha256) + ModuleName);
		}
		const FString LibraryPath = BinariesDir / FileName;
		if (!QuorvelFiles::IsLinkFreePath(LibraryPath))
		{
			return Fail(OutError, FString(Messages::ModuleMissing) + ModuleName);
		}
		FString Actual;
		// Agreement between the receipt and the SDK is not enough: the library on disk must have
		// the same content too.
		if (!QuorvelFiles::Sha256File(LibraryPath, Actual, OutError))
		{
			return false;
		}
		if (!Actual.Equals(Digest, ESearchCase::IgnoreCase))
		{
			return Fail(OutError, FString(Messages::ModuleMismatch) + ModuleName);
		}
	}
	return true;
}
