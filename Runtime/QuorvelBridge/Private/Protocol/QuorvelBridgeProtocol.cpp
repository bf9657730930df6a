#include "QuorvelBridgeProtocol.h"

#include "QuorvelContract.h"
#include "QuorvelJson.h"
#include "QuorvelLocalization.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"
#include "QuorvelSignature.h"
#include "QuorvelTypes.h"

#include "Containers/StringConv.h"
#include "HAL/CriticalSection.h"
#include "HAL/PlatformString.h"
#include "Math/UnrealMathUtility.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/UObjectGlobals.h"

#include <cstring>

namespace QuorvelBridgeProtocol
{
	namespace
	{
		FString Serialize(const TSharedPtr<FJsonObject>& Object)
		{
			FString Text;
			const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text);
			FJsonSerializer::Serialize(Object.ToSharedRef(), Writer);
			return Text;
		}

		// protocolVersion: absent or not a number counts as 1; otherwise truncated toward zero. A number
		// outside the 32-bit range can never be version 1.
		bool IsSupportedVersion(const FJsonObject& Request)
		{
			double Number = 0.0;
			if (!Request.TryGetNumberField(TEXT("protocolVersion"), Number))
			{
				return true;
			}
			if (!(Number > -2147483649.0 && Number < 2147483648.0))
			{
				return false;
			}
			return static_cast<int32>(Number) == Version;
		}

		// The identity keys of the validate methods, in the order they are compared.
		bool IdentityMatches(const FJsonObject& Request, const UQuorvelContract& Contract, const UQuorvelSettings& Settings)
		{
			const auto Differs = [&Request](const TCHAR* Key, const FString& Expected)
			{
				FString Value;
				return Request.TryGetStringField(Key, Value) && !Value.IsEmpty() && !Value.Equals(Expected, ESearchCase::IgnoreCase);
			};
			if (Differs(TEXT("gameId"), Contract.GameId) || Differs(TEXT("contractId"), Contract.ContractId)
				|| Differs(TEXT("contractHash"), Contract.ContractId))
			{
				return false;
			}
			double ApiVersion = static_cast<double>(Contract.ApiVersion);
			Request.TryGetNumberField(TEXT("apiVersion"), ApiVersion);
			if (ApiVersion != static_cast<double>(Contract.ApiVersion))
			{
				return false;
			}
			return !Differs(TEXT("engineVersion"), Contract.EngineVersion) && !Differs(TEXT("cookProfile"), Contract.CookProfile)
				&& !Differs(TEXT("gameVersion"), Settings.GameVersion);
		}

		// The keys of a type object before its members, and of a member object, in their published
		// order. Sink takes String(Key, Value), Bool(Key, Value) and Strings(Key, Values); the reply
		// object and the streamed "types" array both come from here, so their bytes cannot differ.
		template <typename SinkType>
		void VisitTypeKeys(const FQuorvelTypeInfo& Type, SinkType& Sink)
		{
			static const FString StableId(TEXT("stableId")), ClassPath(TEXT("classPath")), ParentClassPath(TEXT("parentClassPath")),
				Ancestors(TEXT("ancestors")), SourceModId(TEXT("sourceModId")), Abstract(TEXT("abstract")), Inherit(TEXT("inherit")),
				Instantiate(TEXT("instantiate")), QueryDerived(TEXT("queryDerived")), PublishDescendants(TEXT("publishDescendants")),
				ExposeInstances(TEXT("exposeInstances"));
			Sink.String(StableId, Type.StableId);
			Sink.String(ClassPath, Type.ClassPath.ToString());
			Sink.String(ParentClassPath, Type.ParentClassPath);
			Sink.Strings(Ancestors, Type.Ancestors);
			Sink.String(SourceModId, Type.SourceModId);
			Sink.Bool(Abstract, Type.bAbstract);
			Sink.Bool(Inherit, Type.bAllowInheritance);
			Sink.Bool(Instantiate, Type.bAllowInstantiation);
			Sink.Bool(QueryDerived, Type.bAllowDerivedQueries);
			Sink.Bool(PublishDescendants, Type.bAllowModDescendants);
			Sink.Bool(ExposeInstances, Type.bAllowInstanceExposure);
		}

		template <typename SinkType>
		void VisitMemberKeys(const FQuorvelMemberInfo& Member, SinkType& Sink)
		{
			static const FString Name(TEXT("name")), DeclaringClass(TEXT("declaringClass")), Signature(TEXT("signature")), Kind(TEXT("kind")),
				Function(TEXT("function")), Property(TEXT("property")), Call(TEXT("call")), Read(TEXT("read")), Write(TEXT("write")),
				Override(TEXT("override"));
			Sink.String(Name, Member.Name.ToString());
			Sink.String(DeclaringClass, Member.DeclaringClass);
			Sink.String(Signature, Member.Signature);
			Sink.String(Kind, Member.Kind == EQuorvelMemberKind::Function ? Function : Property);
			Sink.Bool(Call, Member.bCallable);
			Sink.Bool(Read, Member.bReadable);
			Sink.Bool(Write, Member.bWritable);
			Sink.Bool(Override, Member.bOverridable);
		}

		const FString& MembersKey()
		{
			static const FString Key(TEXT("members"));
			return Key;
		}

		const FString& TypesKey()
		{
			static const FString Key(TEXT("types"));
			return Key;
		}

		// Fills a JSON object.
		struct FObjectSink
		{
			FJsonObject& Object;
			void String(const FString& Key, const FString& Value) { Object.SetStringField(Key, Value); }
			void Bool(const FString& Key, bool Value) { Object.SetBoolField(Key, Value); }
			void Strings(const FString& Key, const TArray<FString>& Values) { Object.SetArrayField(Key, StringsToJson(Values)); }
		};

		// Writes the keys into an open object of a writer.
		struct FWriterSink
		{
			TJsonWriter<>& Writer;
			void String(const FString& Key, const FString& Value) { Writer.WriteValue(Key, Value); }
			void Bool(const FString& Key, bool Value) { Writer.WriteValue(Key, Value); }
			void Strings(const FString& Key, const TArray<FString>& Values)
			{
				Writer.WriteArrayStart(Key);
				for (const FString& Value : Values)
				{
					Writer.WriteValue(Value);
				}
				Writer.WriteArrayEnd();
			}
		};

		void WriteType(TJsonWriter<>& Writer, const FQuorvelTypeInfo& Type)
		{
			FWriterSink Sink{Writer};
			Writer.WriteObjectStart();
			VisitTypeKeys(Type, Sink);
			Writer.WriteArrayStart(MembersKey());
			for (const FQuorvelMemberInfo& Member : Type.Members)
			{
				Writer.WriteObjectStart();
				VisitMemberKeys(Member, Sink);
				Writer.WriteObjectEnd();
			}
			Writer.WriteArrayEnd();
			Writer.WriteObjectEnd();
		}

		void AddContractRoots(FJsonObject& Reply, const UQuorvelContract& Contract)
		{
			Reply.SetArrayField(TEXT("allowedAssetRoots"), StringsToJson(Contract.AllowedAssetRoots));
			Reply.SetArrayField(TEXT("publicMaps"), StringsToJson(Contract.PublicMapPaths));
			Reply.SetArrayField(TEXT("allowedScriptPackages"), StringsToJson(Contract.AllowedScriptPackages));
		}

		// Whether the lists are as long and Same holds for each pair in order.
		template <typename ElementType, typename SameType>
		bool SameEach(const TArray<ElementType>& A, const TArray<ElementType>& B, SameType Same)
		{
			if (A.Num() != B.Num())
			{
				return false;
			}
			for (int32 Index = 0; Index < A.Num(); ++Index)
			{
				if (!Same(A[Index], B[Index]))
				{
					return false;
				}
			}
			return true;
		}

		bool SameText(const FString& A, const FString& B)
		{
			return A.Equals(B, ESearchCase::CaseSensitive);
		}

		// Whether two types give the same "types" text: every field that the visitors above write,
		// compared exactly (a name by its entry, which is where its text comes from).
		bool SamePublishedMember(const FQuorvelMemberInfo& A, const FQuorvelMemberInfo& B)
		{
			return A.Name == B.Name && SameText(A.DeclaringClass, B.DeclaringClass) && SameText(A.Signature, B.Signature) && A.Kind == B.Kind
				&& A.bCallable == B.bCallable && A.bReadable == B.bReadable && A.bWritable == B.bWritable && A.bOverridable == B.bOverridable;
		}

		bool SamePublishedType(const FQuorvelTypeInfo& A, const FQuorvelTypeInfo& B)
		{
			return SameText(A.StableId, B.StableId) && A.ClassPath.GetAssetPathName() == B.ClassPath.GetAssetPathName()
				&& SameText(A.ClassPath.GetSubPathString(), B.ClassPath.GetSubPathString()) && SameText(A.ParentClassPath, B.ParentClassPath)
				&& SameEach(A.Ancestors, B.Ancestors, SameText) && SameText(A.SourceModId, B.SourceModId) && A.bAbstract == B.bAbstract
				&& A.bAllowInheritance == B.bAllowInheritance && A.bAllowInstantiation == B.bAllowInstantiation
				&& A.bAllowDerivedQueries == B.bAllowDerivedQueries && A.bAllowModDescendants == B.bAllowModDescendants
				&& A.bAllowInstanceExposure == B.bAllowInstanceExposure && SameEach(A.Members, B.Members, SamePublishedMember);
		}

		// The "types" key as the last of the reply object ("\r\n\t\"types\": [...]", after the
		// comma): what writing it into the reply gives, cut from an object that holds only it.
		FString WriteTypesMember(const TArray<FQuorvelTypeInfo>& Types)
		{
			FString Text;
			const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text);
			Writer->WriteObjectStart();
			Writer->WriteArrayStart(TypesKey());
			for (const FQuorvelTypeInfo& Type : Types)
			{
				WriteType(*Writer, Type);
			}
			Writer->WriteArrayEnd();
			Writer->WriteObjectEnd();
			checkf(Writer->Close() && Text.StartsWith(TEXT("{"), ESearchCase::CaseSensitive) && Text.EndsWith(TEXT("\r\n}"), ESearchCase::CaseSensitive),
				TEXT("Internal error: the types of a bridge reply were not written as one object"));
			return Text.Mid(1, Text.Len() - 4);
		}

		// The "types" member of the hello and get_contract replies, written once for a list of types
		// and reused by every request while the Contract publishes the same types: a large
		// Contract's types are megabytes of escaped text. The text (and its message bytes, made
		// when first asked for) is kept beside a copy of the types it was written from; a request
		// whose types differ in anything written (another Contract, or this one changed since)
		// writes it anew. Requests may come from the game threads of several bridges.
		class FTypesMemberCache
		{
		public:
			static FTypesMemberCache& Get()
			{
				static FTypesMemberCache Cache;
				return Cache;
			}

			TSharedRef<const FString> Text(const TArray<FQuorvelTypeInfo>& Types)
			{
				FScopeLock Lock(&Mutex);
				Follow(Types);
				if (!WrittenText.IsValid())
				{
					WrittenText = MakeShared<const FString>(WriteTypesMember(Types));
				}
				return WrittenText.ToSharedRef();
			}

			TSharedRef<const TArray<uint8>> Bytes(const TArray<FQuorvelTypeInfo>& Types)
			{
				FScopeLock Lock(&Mutex);
				Follow(Types);
				if (!WrittenBytes.IsValid())
				{
					WrittenBytes = MakeShared<const TArray<uint8>>(EncodeMessage(WrittenText.IsValid() ? *WrittenText : WriteTypesMember(Types)));
				}
				return WrittenBytes.ToSharedRef();
			}

		private:
			// Forgets what was written for other types than these.
			void Follow(const TArray<FQuorvelTypeInfo>& Types)
			{
				if (bWritten && SameEach(Types, Written, SamePublishedType))
				{
					return;
				}
				Written = Types;
				bWritten = true;
				WrittenText.Reset();
				WrittenBytes.Reset();
			}

			FCriticalSection Mutex;
			bool bWritten = false;
			TArray<FQuorvelTypeInfo> Written;
			TSharedPtr<const FString> WrittenText;
			TSharedPtr<const TArray<uint8>> WrittenBytes;
		};

		// The reply text without its closing line ("\r\n}"), so that the Contract's types can follow
		// as its last key: the same text as serialising an object that holds them, without a JSON
		// object per type and member.
		FString SerializeOpen(const TSharedPtr<FJsonObject>& Reply)
		{
			FString Text = Serialize(Reply);
			checkf(Text.EndsWith(TEXT("\r\n}"), ESearchCase::CaseSensitive), TEXT("Internal error: a bridge reply object was written empty"));
			Text.LeftChopInline(3, false);
			return Text;
		}

		// An answer: a finished text, or a reply object that the Contract's types follow.
		struct FAnswer
		{
			FAnswer(FString InText)
				: Text(MoveTemp(InText))
			{
			}
			FAnswer(TSharedPtr<FJsonObject> InReply, const UQuorvelContract* InTypesOf)
				: Reply(MoveTemp(InReply))
				, TypesOf(InTypesOf)
			{
			}

			FString Text;
			TSharedPtr<FJsonObject> Reply;
			const UQuorvelContract* TypesOf = nullptr;
		};
	}

	const TArray<FString>& Methods()
	{
		static const TArray<FString> List = {
			TEXT("hello"), TEXT("get_contract"), TEXT("get_capabilities"), TEXT("validate_mod"), TEXT("validate_package")};
		return List;
	}

	FString MakeError(const FString& Message, int32 ErrorCode)
	{
		const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetBoolField(TEXT("ok"), false);
		Reply->SetNumberField(TEXT("protocolVersion"), Version);
		Reply->SetNumberField(TEXT("errorCode"), ErrorCode);
		Reply->SetStringField(TEXT("error"), Message);
		return Serialize(Reply);
	}

	TSharedPtr<FJsonObject> MakeSuccess()
	{
		const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetBoolField(TEXT("ok"), true);
		Reply->SetNumberField(TEXT("protocolVersion"), Version);
		return Reply;
	}

	TArray<TSharedPtr<FJsonValue>> StringsToJson(const TArray<FString>& Values)
	{
		TArray<TSharedPtr<FJsonValue>> Array;
		Array.Reserve(Values.Num());
		for (const FString& Value : Values)
		{
			Array.Add(MakeShared<FJsonValueString>(Value));
		}
		return Array;
	}

	TSharedPtr<FJsonObject> TypeToJson(const FQuorvelTypeInfo& Type)
	{
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		FObjectSink Sink{*Object};
		VisitTypeKeys(Type, Sink);
		TArray<TSharedPtr<FJsonValue>> Members;
		Members.Reserve(Type.Members.Num());
		for (const FQuorvelMemberInfo& Member : Type.Members)
		{
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			FObjectSink EntrySink{*Entry};
			VisitMemberKeys(Member, EntrySink);
			Members.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Object->SetArrayField(MembersKey(), Members);
		return Object;
	}

	bool ValidatePackage(const FString& PackagePath, const UQuorvelContract* Contract, const UQuorvelSettings& Settings,
		const TSharedPtr<FJsonObject>& Reply, FString& OutError)
	{
		const FString Directory = FPaths::ConvertRelativePathToFull(PackagePath);
		if (!FPaths::DirectoryExists(Directory))
		{
			OutError = NotPackageDirectoryText;
			return false;
		}
		FQuorvelManifest Manifest;
		if (!FQuorvelManifest::Read(Directory / TEXT("manifest.json"), Manifest, OutError, &Settings.AllowedOverridePackages)
			|| !Manifest.CheckCompatibility(Contract, OutError) || !QuorvelSignature::Verify(Directory, Manifest, Settings, OutError))
		{
			return false;
		}
		const int64 PayloadLimit = static_cast<int64>(FMath::Clamp(Settings.MaxPayloadMiB, 1, 16384)) * 1024 * 1024;
		if (!Manifest.VerifyFiles(Directory, PayloadLimit, OutError))
		{
			return false;
		}
		TArray<FQuorvelTypeInfo> Types;
		if (!Manifest.ReadCatalog(Directory, Contract, FMath::Clamp(Settings.MaxTypesPerMod, 1, 100000), Types, OutError))
		{
			return false;
		}
		for (const FQuorvelLocalizationPatchReference& Patch : Manifest.LocalizationPatches)
		{
			FQuorvelTranslationCatalog Catalog;
			if (!QuorvelLocalization::ReadPayloadCatalog(Manifest, Patch, Directory, false, Contract, Catalog, OutError))
			{
				return false;
			}
		}
		Reply->SetStringField(TEXT("packagePath"), Directory);
		Reply->SetStringField(TEXT("packageId"), Manifest.Id);
		Reply->SetStringField(TEXT("packageVersion"), Manifest.Version);
		Reply->SetStringField(TEXT("packagePlugin"), Manifest.PluginName);
		Reply->SetStringField(TEXT("packageEntryClass"), Manifest.EntryClass);
		Reply->SetNumberField(TEXT("packageTypeCount"), Types.Num());
		Reply->SetBoolField(TEXT("packageVerified"), true);
		return true;
	}

	bool ParseRequest(const FString& Request, TSharedPtr<FJsonObject>& OutRoot)
	{
		// Read as the shared strict reader reads, within the request's shape limits: a text of
		// unclosed containers or of millions of tiny values is refused at its first value past a
		// limit, so the work and the memory spent on it are bounded by the limits. A repeated key
		// keeps its last value, and a number past a double's range reads as infinity (which no
		// version or identity number equals). The transport bounds the text's length.
		static constexpr QuorvelJson::FReadOptions RequestOptions{
			.MaxNesting = MaxRequestDepth, .MaxValues = MaxRequestValues, .bLastRepeatedKeyWins = true, .bKeepNonFinite = true};
		// Every refusal is answered with the one invalid-request text, so the reader's own is not kept.
		FString ReaderError;
		return QuorvelJson::ParseObject(Request, MAX_int64, OutRoot, ReaderError, RequestOptions);
	}

	FString HandleRequest(const FString& Request, const UQuorvelContract* Contract)
	{
		TSharedPtr<FJsonObject> Root;
		if (!ParseRequest(Request, Root))
		{
			return MakeError(InvalidRequestText, GeneralErrorCode);
		}
		return AnswerRequest(*Root, Contract);
	}

	namespace
	{
		// Everything a request asks, in the order of the refusals; hello and get_contract leave the
		// Contract's types to the writer of the reply.
		FAnswer Answer(const FJsonObject& Root, const UQuorvelContract* Contract)
		{
			if (!IsSupportedVersion(Root))
			{
				return {MakeError(UnsupportedVersionText, UnsupportedVersionCode)};
			}
			FString Method;
			if (!Root.TryGetStringField(TEXT("method"), Method) || Method.IsEmpty())
			{
				return {MakeError(MissingMethodText, GeneralErrorCode)};
			}
			if (Contract == nullptr)
			{
				return {MakeError(NoContractText, GeneralErrorCode)};
			}
			const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
			const TSharedPtr<FJsonObject> Reply = MakeSuccess();
			Reply->SetStringField(TEXT("method"), Method);
			Reply->SetStringField(TEXT("gameId"), Contract->GameId);
			Reply->SetNumberField(TEXT("apiVersion"), Contract->ApiVersion);
			Reply->SetStringField(TEXT("contractId"), Contract->ContractId);
			// The Contract has no hash of its own: its id stands in.
			Reply->SetStringField(TEXT("contractHash"), Contract->ContractId);
			Reply->SetStringField(TEXT("engineVersion"), Contract->EngineVersion);
			Reply->SetStringField(TEXT("cookProfile"), Contract->CookProfile);
			Reply->SetStringField(TEXT("gameVersion"), Settings.GameVersion);

			const auto Is = [&Method](const TCHAR* Name) { return Method.Equals(Name, ESearchCase::IgnoreCase); };
			if (Is(TEXT("hello")) || Is(TEXT("get_contract")))
			{
				AddContractRoots(*Reply, *Contract);
				return {Reply, Contract};
			}
			else if (Is(TEXT("get_capabilities")))
			{
				Reply->SetArrayField(TEXT("methods"), StringsToJson(Methods()));
			}
			else if (Is(TEXT("validate_mod")) || Is(TEXT("validate_package")))
			{
				if (!IdentityMatches(Root, *Contract, Settings))
				{
					return {MakeError(IdentityMismatchText, IdentityMismatchCode)};
				}
				if (Is(TEXT("validate_package")))
				{
					FString PackagePath;
					if (!Root.TryGetStringField(TEXT("packagePath"), PackagePath) || PackagePath.IsEmpty())
					{
						return {MakeError(MissingPackagePathText, MissingPackagePathCode)};
					}
					FString Error;
					if (!ValidatePackage(PackagePath, Contract, Settings, Reply, Error))
					{
						return {MakeError(Error, PackageCheckCode)};
					}
				}
			}
			else
			{
				return {MakeError(FString::Printf(UnsupportedMethodFormat, *Method), GeneralErrorCode)};
			}
			return {Serialize(Reply)};
		}
	}

	FString AnswerRequest(const FJsonObject& Root, const UQuorvelContract* Contract)
	{
		FAnswer Done = Answer(Root, Contract);
		if (Done.TypesOf == nullptr)
		{
			return MoveTemp(Done.Text);
		}
		const TSharedRef<const FString> Types = FTypesMemberCache::Get().Text(Done.TypesOf->Types);
		FString Text = SerializeOpen(Done.Reply);
		Text.Reserve(Text.Len() + 1 + Types->Len() + 3);
		Text.AppendChar(TEXT(','));
		Text.Append(**Types, Types->Len());
		Text.Append(TEXT("\r\n}"), 3);
		return Text;
	}

	TArray<uint8> AnswerRequestMessage(const FJsonObject& Root, const UQuorvelContract* Contract)
	{
		FAnswer Done = Answer(Root, Contract);
		if (Done.TypesOf == nullptr)
		{
			return EncodeMessage(Done.Text);
		}
		// The head, the kept bytes and the closing line meet at ASCII characters, so together they are
		// the bytes of the whole text.
		const TSharedRef<const TArray<uint8>> Types = FTypesMemberCache::Get().Bytes(Done.TypesOf->Types);
		TArray<uint8> Bytes = EncodeMessage(SerializeOpen(Done.Reply));
		Bytes.Reserve(Bytes.Num() + 1 + Types->Num() + 3);
		Bytes.Add(static_cast<uint8>(','));
		Bytes.Append(*Types);
		Bytes.Append(reinterpret_cast<const uint8*>("\r\n}"), 3);
		return Bytes;
	}

	FString DecodeMessage(const uint8* Bytes, int64 Count)
	{
		if (Bytes == nullptr || Count <= 0)
		{
			return FString();
		}
		const void* Zero = std::memchr(Bytes, 0, static_cast<size_t>(Count));
		const int64 Length = Zero != nullptr ? static_cast<const uint8*>(Zero) - Bytes : Count;
		const FUTF8ToTCHAR Converted(Bytes, static_cast<int32>(FMath::Min<int64>(Length, MAX_int32)));
		return FString(Converted.Length(), Converted.Get());
	}

	TArray<uint8> EncodeMessage(const FString& Text)
	{
		// Converted straight into the message: a reply of many MiB is neither converted into a
		// temporary nor copied again.
		TArray<uint8> Bytes;
		Bytes.SetNumUninitialized(FPlatformString::ConvertedLength<UTF8CHAR>(*Text, Text.Len()));
		FPlatformString::Convert(reinterpret_cast<UTF8CHAR*>(Bytes.GetData()), Bytes.Num(), *Text, Text.Len());
		return Bytes;
	}
}
