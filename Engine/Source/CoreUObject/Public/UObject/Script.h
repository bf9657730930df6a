#pragma once

#include "CoreMinimal.h"

class FArchive;
class FFrame;
class UStruct;

// Bytecode of script functions (UStruct::Script).
//
// Layout: one token byte per expression followed by its operands, with the engine's token values.
// Operands are stored inline, little-endian:
//   - object, class, function and property references: 8-byte pointers (ScriptPointerType);
//   - names: the FName value itself, sizeof(FName) = 8 bytes (name entry index and number). It is
//     only meaningful inside the running process; the expression walker hands it to archives as an
//     FName, so saved packages carry the text;
//   - jump targets and skip counts: 4-byte unsigned offsets (CodeSkipSizeType). Jump targets count
//     from the first byte of the script; a skip count gives the bytes to skip after the count and
//     the property pointer that follows it;
//   - int 4 bytes, int64 8 bytes, float 4 bytes, double 8 bytes, byte 1;
//   - EX_StringConst: one byte per character, zero-terminated; EX_UnicodeStringConst: UTF-16 units,
//     zero-terminated.
// Only the expression walker, the VM and the assembler read these encodings.
using ScriptPointerType = uint64;
using CodeSkipSizeType = uint32;

enum EExprToken : uint8
{
	EX_LocalVariable = 0x00,
	EX_InstanceVariable = 0x01,
	EX_DefaultVariable = 0x02,
	EX_Return = 0x04,
	EX_Jump = 0x06,
	EX_JumpIfNot = 0x07,
	EX_Nothing = 0x0B,
	EX_Let = 0x0F,
	EX_MetaCast = 0x13,
	EX_LetBool = 0x14,
	EX_EndFunctionParms = 0x16,
	EX_Self = 0x17,
	EX_Context = 0x19,
	EX_Context_FailSilent = 0x1A,
	EX_VirtualFunction = 0x1B,
	EX_FinalFunction = 0x1C,
	EX_IntConst = 0x1D,
	EX_FloatConst = 0x1E,
	EX_StringConst = 0x1F,
	EX_ObjectConst = 0x20,
	EX_NameConst = 0x21,
	EX_ByteConst = 0x24,
	EX_IntZero = 0x25,
	EX_IntOne = 0x26,
	EX_True = 0x27,
	EX_False = 0x28,
	EX_NoObject = 0x2A,
	EX_DynamicCast = 0x2E,
	EX_StructConst = 0x2F,
	EX_EndStructConst = 0x30,
	EX_UnicodeStringConst = 0x34,
	EX_Int64Const = 0x35,
	EX_DoubleConst = 0x37,
	EX_LocalVirtualFunction = 0x45,
	EX_LocalFinalFunction = 0x46,
	EX_LocalOutVariable = 0x48,
	EX_InstanceDelegate = 0x4B,
	EX_PushExecutionFlow = 0x4C,
	EX_PopExecutionFlow = 0x4D,
	EX_PopExecutionFlowIfNot = 0x4F,
	EX_EndOfScript = 0x53,
	EX_WireTracepoint = 0x5A,
	EX_AddMulticastDelegate = 0x5C,
	EX_Tracepoint = 0x5E,
	EX_LetObj = 0x5F,
	EX_ArrayConst = 0x65,
	EX_EndArrayConst = 0x66,
	EX_CallMath = 0x68,
	EX_Max = 0xFF,
};

// Reports a fault of running script (accessing none, an unknown token, a bad jump, ...) as a
// warning on LogScript, naming the function and the bytecode offset of the frame. Error
// verbosity also aborts the frame's function.
COREUOBJECT_API void KismetExecutionMessage(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FFrame* Frame = nullptr);

// The expression walker: serializes the expression that starts at Script[iCode] through Ar and
// advances iCode past it. Every inline reference goes through Ar as UObject*& or FField*&, names as
// FName& and numbers as numbers, and whatever the archive leaves in them is written back, so a
// visitor archive can read or replace references. With a loading archive the expression is read
// from Ar and appended to Script. Malformed bytecode sets the archive's error and returns EX_Max.
COREUOBJECT_API EExprToken SerializeScriptExpr(UStruct* Owner, int32& iCode, FArchive& Ar);

// Walks a whole script with SerializeScriptExpr. Saving archives get the in-memory size of the
// script first (int32) and loading archives read it, so offsets inside the bytecode stay valid.
// Visitor archives (neither loading nor saving) walk the bytecode in place. False on malformed
// bytecode.
COREUOBJECT_API bool SerializeScript(UStruct* Owner, FArchive& Ar);
