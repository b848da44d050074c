/*
 * Queues the windows without constructing any; RealCreateForms() later builds them in this order,
 * so moving the first line changes which window Run() shows.
 */
#include "app/Forms.h"

#include "accounts/AuthorizationUnit.h"
#include "accounts/RecordsUnit.h"
#include "accounts/RegistrationUnit.h"
#include "admin/AdminUnit.h"
#include "admin/LoginUnit.h"
#include "student/MainUnit.h"

void RegisterForms(fmx::TApplication& application) {
    application.CreateForm(Authorization);
    application.CreateForm(Login);
    application.CreateForm(Main);
    application.CreateForm(Admin);
    application.CreateForm(Regis);
    application.CreateForm(Records);
}
