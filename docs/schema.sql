-- The Quorvex directory database: residential subscribers (priv_phones) and
-- organisations (plant_address with their numbers in plant_phones); one streets
-- table serves both directories.
--
-- Plain SQL: this file loads unchanged into SQLite and PostgreSQL. The lengths are
-- declared in characters; the printed and text reports are as wide as they say.
-- Every text column is compared as text by the searches, phones included.
--
-- quorvex-mkdb runs the table statements first, fills the tables and runs the index
-- statements last, so the data goes in without index upkeep.

create table streets (
    str_id integer primary key,
    street varchar(20)
);

create table priv_phones (
    fio varchar(20),
    phone varchar(7),
    bldg varchar(6),
    aprt varchar(4),
    str_id integer
);

create table plant_address (
    abon_id integer primary key,
    plant varchar(52),
    bldg varchar(6),
    str_id integer
);

create table plant_phones (
    abon_id integer,
    sub_name varchar(52),
    phone varchar(7)
);

-- The joins of the two statements.
create index priv_phones_str_id on priv_phones (str_id);
create index plant_address_str_id on plant_address (str_id);
create index plant_phones_abon_id on plant_phones (abon_id);

-- Searches by number (a caller's number is searched as a begins-with match), and
-- by street name.
create index priv_phones_phone on priv_phones (phone);
create index plant_phones_phone on plant_phones (phone);
create index streets_street on streets (street);
