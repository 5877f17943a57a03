-- The Quorvex directory database: residential subscribers (priv_phones) and
-- organisations (plant_address with their numbers in plant_phones); one streets
-- table serves both directories.
--
-- Plain SQL: the tables load unchanged into SQLite and PostgreSQL. The lengths are
-- declared in characters; the printed and text reports are as wide as they say.
-- Every text column is compared as text by the searches, phones included.
--
-- quorvex-mkdb runs the table statements first, fills the tables and runs the index
-- statements last, so the data goes in without index upkeep; `quorvex-mkdb
-- --add-indexes TARGET` runs the index statements alone on a directory built elsewhere.
-- The searches work without any of the indexes, only they then read whole tables.
--
-- A line "-- @sqlite" or "-- @postgresql" makes the statements after it belong to
-- that database only, "-- @all" to both again.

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

-- The joins of the two statements; the building after the street's key, so that a
-- search for a street and a building reads the street's rows of that building only.
create index if not exists priv_phones_str_id_bldg on priv_phones (str_id, bldg);
create index if not exists plant_address_str_id_bldg on plant_address (str_id, bldg);
create index if not exists plant_phones_abon_id on plant_phones (abon_id);
create index if not exists streets_street on streets (street);

-- @sqlite
-- SQLite compares with a case-folding like of the shell's own, which no index serves.
-- Digits have no case: a number that begins with or equals the text is a range of the
-- phone index.
create index if not exists priv_phones_phone on priv_phones (phone);
create index if not exists plant_phones_phone on plant_phones (phone);

-- Names: two FTS5 tables over each name column, both folding case as the shell's like
-- does (Ё kept apart from Е). The values table holds each value as one word, so that a
-- name that begins with or equals the text is a range of its words; the trigram table
-- finds the rows that hold three-letter pieces of a text anywhere. The searches ask them
-- for candidate rows, and the like then decides. Both index the rows of their table by
-- rowid; the triggers keep them in step with every change to it.
create virtual table if not exists priv_phones_fio_values using fts5(
    fio, content='priv_phones', content_rowid='rowid', detail='none', columnsize=0,
    tokenize="unicode61 remove_diacritics 0 tokenchars ' .-''""'");
insert into priv_phones_fio_values (priv_phones_fio_values) values ('rebuild');
create virtual table if not exists priv_phones_fio_trigrams using fts5(
    fio, content='priv_phones', content_rowid='rowid', detail='none', columnsize=0,
    tokenize='trigram');
insert into priv_phones_fio_trigrams (priv_phones_fio_trigrams) values ('rebuild');
create trigger if not exists priv_phones_inserted after insert on priv_phones begin
    insert into priv_phones_fio_values (rowid, fio) values (new.rowid, new.fio);
    insert into priv_phones_fio_trigrams (rowid, fio) values (new.rowid, new.fio);
end;
create trigger if not exists priv_phones_deleted after delete on priv_phones begin
    insert into priv_phones_fio_values (priv_phones_fio_values, rowid, fio)
        values ('delete', old.rowid, old.fio);
    insert into priv_phones_fio_trigrams (priv_phones_fio_trigrams, rowid, fio)
        values ('delete', old.rowid, old.fio);
end;
create trigger if not exists priv_phones_updated after update on priv_phones begin
    insert into priv_phones_fio_values (priv_phones_fio_values, rowid, fio)
        values ('delete', old.rowid, old.fio);
    insert into priv_phones_fio_trigrams (priv_phones_fio_trigrams, rowid, fio)
        values ('delete', old.rowid, old.fio);
    insert into priv_phones_fio_values (rowid, fio) values (new.rowid, new.fio);
    insert into priv_phones_fio_trigrams (rowid, fio) values (new.rowid, new.fio);
end;

create virtual table if not exists plant_address_plant_values using fts5(
    plant, content='plant_address', content_rowid='rowid', detail='none', columnsize=0,
    tokenize="unicode61 remove_diacritics 0 tokenchars ' .-''""'");
insert into plant_address_plant_values (plant_address_plant_values) values ('rebuild');
create virtual table if not exists plant_address_plant_trigrams using fts5(
    plant, content='plant_address', content_rowid='rowid', detail='none', columnsize=0,
    tokenize='trigram');
insert into plant_address_plant_trigrams (plant_address_plant_trigrams) values ('rebuild');
create trigger if not exists plant_address_inserted after insert on plant_address begin
    insert into plant_address_plant_values (rowid, plant) values (new.rowid, new.plant);
    insert into plant_address_plant_trigrams (rowid, plant) values (new.rowid, new.plant);
end;
create trigger if not exists plant_address_deleted after delete on plant_address begin
    insert into plant_address_plant_values (plant_address_plant_values, rowid, plant)
        values ('delete', old.rowid, old.plant);
    insert into plant_address_plant_trigrams (plant_address_plant_trigrams, rowid, plant)
        values ('delete', old.rowid, old.plant);
end;
create trigger if not exists plant_address_updated after update on plant_address begin
    insert into plant_address_plant_values (plant_address_plant_values, rowid, plant)
        values ('delete', old.rowid, old.plant);
    insert into plant_address_plant_trigrams (plant_address_plant_trigrams, rowid, plant)
        values ('delete', old.rowid, old.plant);
    insert into plant_address_plant_values (rowid, plant) values (new.rowid, new.plant);
    insert into plant_address_plant_trigrams (rowid, plant) values (new.rowid, new.plant);
end;

create virtual table if not exists plant_phones_sub_name_values using fts5(
    sub_name, content='plant_phones', content_rowid='rowid', detail='none', columnsize=0,
    tokenize="unicode61 remove_diacritics 0 tokenchars ' .-''""'");
insert into plant_phones_sub_name_values (plant_phones_sub_name_values) values ('rebuild');
create virtual table if not exists plant_phones_sub_name_trigrams using fts5(
    sub_name, content='plant_phones', content_rowid='rowid', detail='none', columnsize=0,
    tokenize='trigram');
insert into plant_phones_sub_name_trigrams (plant_phones_sub_name_trigrams) values ('rebuild');
create trigger if not exists plant_phones_inserted after insert on plant_phones begin
    insert into plant_phones_sub_name_values (rowid, sub_name) values (new.rowid, new.sub_name);
    insert into plant_phones_sub_name_trigrams (rowid, sub_name) values (new.rowid, new.sub_name);
end;
create trigger if not exists plant_phones_deleted after delete on plant_phones begin
    insert into plant_phones_sub_name_values (plant_phones_sub_name_values, rowid, sub_name)
        values ('delete', old.rowid, old.sub_name);
    insert into plant_phones_sub_name_trigrams (plant_phones_sub_name_trigrams, rowid, sub_name)
        values ('delete', old.rowid, old.sub_name);
end;
create trigger if not exists plant_phones_updated after update on plant_phones begin
    insert into plant_phones_sub_name_values (plant_phones_sub_name_values, rowid, sub_name)
        values ('delete', old.rowid, old.sub_name);
    insert into plant_phones_sub_name_trigrams (plant_phones_sub_name_trigrams, rowid, sub_name)
        values ('delete', old.rowid, old.sub_name);
    insert into plant_phones_sub_name_values (rowid, sub_name) values (new.rowid, new.sub_name);
    insert into plant_phones_sub_name_trigrams (rowid, sub_name) values (new.rowid, new.sub_name);
end;

-- @postgresql
-- ILIKE folds case through lower(): begins-with and exact searches are written on
-- lower(column), which these indexes serve (text_pattern_ops: a prefix is a range
-- whatever the collation). pg_trgm's GIN indexes serve ILIKE with any pattern of three
-- characters or more, contains included.
create extension if not exists pg_trgm;
create index if not exists priv_phones_phone_lower on priv_phones (lower(phone) text_pattern_ops);
create index if not exists priv_phones_fio_lower on priv_phones (lower(fio) text_pattern_ops);
create index if not exists priv_phones_fio_trigrams on priv_phones using gin (fio gin_trgm_ops);
create index if not exists streets_street_lower on streets (lower(street) text_pattern_ops);
create index if not exists plant_address_plant_lower
    on plant_address (lower(plant) text_pattern_ops);
create index if not exists plant_address_plant_trigrams
    on plant_address using gin (plant gin_trgm_ops);
create index if not exists plant_phones_phone_lower on plant_phones (lower(phone) text_pattern_ops);
create index if not exists plant_phones_sub_name_lower
    on plant_phones (lower(sub_name) text_pattern_ops);
create index if not exists plant_phones_sub_name_trigrams
    on plant_phones using gin (sub_name gin_trgm_ops);
