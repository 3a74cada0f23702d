// The syntax tree of a query script and its services.
#pragma once

#include "ast/box.h"
#include "ast/clause.h"
#include "ast/expression.h"
#include "ast/literal.h"
#include "ast/pattern.h"
#include "ast/query.h"
#include "ast/text_form.h"
