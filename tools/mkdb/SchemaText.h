#pragma once

// The text of docs/schema.sql, compiled into the tool.
extern const char* const SchemaText;
