# The walk's self-test: config's personnel page with the fault the walk
# must catch put back. The job titles' code column was made read-only in
# its field, which the new row's own rule sets: "Добавить" on "Должности"
# was refused with "Поле 'Код' не может быть изменено." The build fails
# when the page no longer reads as planted here, so the self-test never
# goes on with nothing planted.
#   cmake -DIN=<dictionary_pages.cpp> -DOUT=<planted copy> -P plant_config.cmake
file(READ "${IN}" text)
set(sound [[jobTypes_ = new TDictionaryPage(dm, "tblJobTypes", {{"JobID", "Код", true}, {"JobTitle", "Должность"}}, pages_);]])
set(fault [[jobTypes_ = new TDictionaryPage(dm, "tblJobTypes", {{"JobID", "Код"}, {"JobTitle", "Должность"}}, pages_);
    if (db::TField* f = dm.Table("tblJobTypes")->FindField("JobID"))
        f->ReadOnly = true;]])
string(FIND "${text}" "${sound}" at)
if(at LESS 0)
  message(FATAL_ERROR "${IN}: the job titles' grid is no longer made as the plant expects; "
                      "plant the fault again where the page makes it now")
endif()
string(REPLACE "${sound}" "${fault}" planted "${text}")
file(WRITE "${OUT}" "${planted}")
