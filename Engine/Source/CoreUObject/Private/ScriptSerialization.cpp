/*
 * Walks script bytecode one expression at a time and passes each operand through an archive, so
 * one grammar serves loading, saving and archives that only visit a script in place.
 * SerializeScript handles the size and loops over the top-level expressions; each gets a fresh
 * FScriptWalk, whose Expr reads a token and lets Operands read what follows, recursing for nested
 * expressions. Code is an offset into the bytecode in memory, not a position in the archive.
 * Failure is sticky: once the walk or the archive has failed, later reads do nothing and Expr
 * returns EX_Max.
 */
#include "Serialization/ArchiveUObject.h"
#include "UObject/Class.h"
#include "UObject/Script.h"

namespace
{
	// Keeps a loaded script from growing without bound when its size field is hostile.
	constexpr int32 MaxScriptSize = 16 * 1024 * 1024;
	// Nesting deeper than this is refused instead of exhausting the native stack.
	constexpr int32 MaxExpressionDepth = 512;

	// One walk over a script: each operand is read from the bytecode (or, when loading, from the
	// archive), passed through the archive and written back (or appended).
	class FScriptWalk
	{
	public:
		FScriptWalk(TArray<uint8>& InScript, int32& InCode, FArchive& InAr)
			: Script(InScript), Code(InCode), Ar(InAr), bLoading(InAr.IsLoading())
		{
		}

		// Returns the token so that ExprsUntil can recognise its marker; EX_Max doubles as the
		// failure result. Depth counts open expressions, so nesting adds up but siblings do not.
		EExprToken Expr()
		{
			if (Failed())
			{
				return EX_Max;
			}
			if (++Depth > MaxExpressionDepth)
			{
				Fail();
				return EX_Max;
			}
			uint8 Token = EX_Max;
			Value(Token);
			if (Failed())
			{
				--Depth;
				return EX_Max;
			}
			const bool bKnown = Operands(static_cast<EExprToken>(Token));
			--Depth;
			if (!bKnown)
			{
				Fail();
				return EX_Max;
			}
			return Failed() ? EX_Max : static_cast<EExprToken>(Token);
		}

		bool Failed() const { return bFailed || Ar.IsError(); }

	private:
		void Fail()
		{
			bFailed = true;
			Ar.SetError();
		}

		// Room for Size more bytes of bytecode at Code.
		bool Room(int32 Size)
		{
			if (bLoading)
			{
				// Loading only appends. An offset other than the current end would overwrite bytes
				// already read or leave a gap.
				if (Code != Script.Num() || Script.Num() + Size > MaxScriptSize)
				{
					Fail();
					return false;
				}
				Script.AddZeroed(Size);
				return true;
			}
			// Subtracting avoids the overflow that Code + Size could give. With 10 bytes and Code
			// at 8, a 4-byte operand fails because 4 > 2.
			if (Code < 0 || Size > Script.Num() - Code)
			{
				Fail();
				return false;
			}
			return true;
		}

		// The archive may change Out, and the changed value is what the bytecode then holds. Code
		// moves by sizeof(T), however many bytes the archive itself uses for the value.
		template <typename T>
		void Value(T& Out)
		{
			if (Failed() || !Room(static_cast<int32>(sizeof(T))))
			{
				return;
			}
			if (!bLoading)
			{
				// Operands follow one-byte tokens without padding, so they can be unaligned and
				// are copied instead of dereferenced.
				FMemory::Memcpy(&Out, Script.GetData() + Code, sizeof(T));
			}
			Ar << Out;
			if (!Ar.IsError())
			{
				FMemory::Memcpy(Script.GetData() + Code, &Out, sizeof(T));
			}
			Code += static_cast<int32>(sizeof(T));
		}

		template <typename T>
		void Skip()
		{
			T Ignored{};
			Value(Ignored);
		}

		void Name()
		{
			FName Name;
			Value(Name);
		}

		// The bytecode holds the pointer as an integer, so it is converted for the archive and
		// back. Whatever object the archive leaves in Pointer replaces the old bytes.
		void Object()
		{
			if (Failed() || !Room(static_cast<int32>(sizeof(ScriptPointerType))))
			{
				return;
			}
			ScriptPointerType Raw = 0;
			if (!bLoading)
			{
				FMemory::Memcpy(&Raw, Script.GetData() + Code, sizeof(Raw));
			}
			UObject* Pointer = reinterpret_cast<UObject*>(static_cast<UPTRINT>(Raw));
			Ar << Pointer;
			Raw = static_cast<ScriptPointerType>(reinterpret_cast<UPTRINT>(Pointer));
			FMemory::Memcpy(Script.GetData() + Code, &Raw, sizeof(Raw));
			Code += static_cast<int32>(sizeof(Raw));
		}

		void Field()
		{
			if (Failed() || !Room(static_cast<int32>(sizeof(ScriptPointerType))))
			{
				return;
			}
			ScriptPointerType Raw = 0;
			if (!bLoading)
			{
				FMemory::Memcpy(&Raw, Script.GetData() + Code, sizeof(Raw));
			}
			FField* Pointer = reinterpret_cast<FField*>(static_cast<UPTRINT>(Raw));
			Ar << Pointer;
			Raw = static_cast<ScriptPointerType>(reinterpret_cast<UPTRINT>(Pointer));
			FMemory::Memcpy(Script.GetData() + Code, &Raw, sizeof(Raw));
			Code += static_cast<int32>(sizeof(Raw));
		}

		// The terminator is part of the operand: two uint8 characters move Code by 3. A string
		// without one ends in failure when Room runs out.
		template <typename TChar>
		void ZeroTerminated()
		{
			for (;;)
			{
				TChar Char = 0;
				Value(Char);
				if (Failed() || Char == 0)
				{
					return;
				}
			}
		}

		// Expressions up to (and including) the marker token.
		void ExprsUntil(EExprToken Marker)
		{
			while (!Failed())
			{
				// When not loading, the marker is already in the script and can be peeked at. When
				// loading it is not there yet, so Expr has to read it and return it. Both ways
				// consume it.
				if (!bLoading && Code < Script.Num() && Script[Code] == Marker)
				{
					Skip<uint8>();
					return;
				}
				if (Expr() == Marker)
				{
					return;
				}
			}
		}

		// The order of calls in a case is the byte layout of that expression. False means only
		// that the token has no case; a failed operand still returns true, and Expr notices it
		// through Failed.
		bool Operands(EExprToken Token)
		{
			switch (Token)
			{
			case EX_LocalVariable:
			case EX_InstanceVariable:
			case EX_DefaultVariable:
			case EX_LocalOutVariable:
				Field();
				return true;
			case EX_Return:
				Expr();
				return true;
			case EX_Jump:
			case EX_PushExecutionFlow:
				Skip<CodeSkipSizeType>();
				return true;
			case EX_JumpIfNot:
				Skip<CodeSkipSizeType>();
				Expr();
				return true;
			case EX_PopExecutionFlowIfNot:
				Expr();
				return true;
			// The end markers take no operands but must be listed, since Expr would otherwise
			// reject them when ExprsUntil reads them during loading.
			case EX_Nothing:
			case EX_EndFunctionParms:
			case EX_Self:
			case EX_IntZero:
			case EX_IntOne:
			case EX_True:
			case EX_False:
			case EX_NoObject:
			case EX_EndStructConst:
			case EX_EndArrayConst:
			case EX_PopExecutionFlow:
			case EX_EndOfScript:
			case EX_WireTracepoint:
			case EX_Tracepoint:
				return true;
			case EX_Let:
				Field();
				Expr();
				Expr();
				return true;
			case EX_LetBool:
			case EX_LetObj:
				Expr();
				Expr();
				return true;
			case EX_MetaCast:
			case EX_DynamicCast:
				Object();
				Expr();
				return true;
			case EX_Context:
			case EX_Context_FailSilent:
				Expr();
				Skip<CodeSkipSizeType>();
				Field();
				Expr();
				return true;
			case EX_VirtualFunction:
			case EX_LocalVirtualFunction:
				Name();
				ExprsUntil(EX_EndFunctionParms);
				return true;
			case EX_FinalFunction:
			case EX_LocalFinalFunction:
			case EX_CallMath:
				Object();
				ExprsUntil(EX_EndFunctionParms);
				return true;
			case EX_IntConst:
				Skip<int32>();
				return true;
			case EX_FloatConst:
				Skip<float>();
				return true;
			case EX_Int64Const:
				Skip<int64>();
				return true;
			case EX_DoubleConst:
				Skip<double>();
				return true;
			case EX_ByteConst:
				Skip<uint8>();
				return true;
			case EX_StringConst:
				ZeroTerminated<uint8>();
				return true;
			case EX_UnicodeStringConst:
				ZeroTerminated<uint16>();
				return true;
			case EX_ObjectConst:
				Object();
				return true;
			case EX_NameConst:
			case EX_InstanceDelegate:
				Name();
				return true;
			case EX_AddMulticastDelegate:
				Expr();
				Expr();
				return true;
			case EX_StructConst:
				Object();
				Skip<int32>();
				ExprsUntil(EX_EndStructConst);
				return true;
			case EX_ArrayConst:
				Field();
				Skip<int32>();
				ExprsUntil(EX_EndArrayConst);
				return true;
			default:
				return false;
			}
		}

		TArray<uint8>& Script;
		int32& Code;
		FArchive& Ar;
		bool bLoading;
		bool bFailed = false;
		int32 Depth = 0;
	};
}

// Moves iCode past one expression. When loading, iCode must equal the current script length.
EExprToken SerializeScriptExpr(UStruct* Owner, int32& iCode, FArchive& Ar)
{
	checkf(Owner, TEXT("SerializeScriptExpr may only be called with the struct that owns the script"));
	FScriptWalk Walk(Owner->Script, iCode, Ar);
	return Walk.Expr();
}

bool SerializeScript(UStruct* Owner, FArchive& Ar)
{
	checkf(Owner, TEXT("SerializeScript may only be called with the struct that owns the script"));
	int32 Size = Owner->Script.Num();
	// Other archives get no size, only the operands.
	if (Ar.IsLoading() || Ar.IsSaving())
	{
		Ar << Size;
	}
	if (Ar.IsLoading())
	{
		if (Ar.IsError() || Size < 0 || Size > MaxScriptSize)
		{
			Ar.SetError();
			return false;
		}
		Owner->Script.Empty(Size);
	}
	int32 Code = 0;
	while (Code < Size && !Ar.IsError())
	{
		if (SerializeScriptExpr(Owner, Code, Ar) == EX_Max)
		{
			Ar.SetError();
			return false;
		}
	}
	// The last expression can run past Size. With Size 4, an EX_IntConst takes 1 + 4 bytes, so
	// Code ends at 5 and the script is refused.
	if (Ar.IsError() || Code != Size)
	{
		Ar.SetError();
		return false;
	}
	return true;
}
