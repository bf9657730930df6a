#pragma once

#include "CoreTypes.h"

#ifndef JSON_API
#define JSON_API
#endif

// Kind of a JSON value in the object model.
enum class EJson
{
	None,
	Null,
	String,
	Number,
	Boolean,
	Array,
	Object,
};

// Kind of one token of the token reader.
enum class EJsonNotation
{
	ObjectStart,
	ObjectEnd,
	ArrayStart,
	ArrayEnd,
	Boolean,
	String,
	Number,
	Null,
	Error,
};
