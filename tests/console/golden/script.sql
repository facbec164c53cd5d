CREATE TABLE [SCRIPT] ([DisplayName] char varying(255),
[FirstName] char varying(255),
[LastName] char varying(255),
[FileAs] char varying(255),
[Company] char varying(255),
[JobTitle] char varying(255),
[Birthday] datetime,
[Anniversary] datetime,
[Created] datetime,
[Gender] char varying(255),
[Private] bit,
[Categories] char varying(255),
[Children] char varying(255),
[Contacts] char varying(255),
[EMailAddress] char varying(255),
[Notes] char varying(8000));
COMMIT;

INSERT INTO [SCRIPT] ([DisplayName],[FirstName],[LastName],[FileAs],[Company],[JobTitle],[Birthday],[Anniversary],[Created],[Gender],[Private],[Categories],[Children],[Contacts],[EMailAddress],[Notes])
VALUES ('Zoë "Zed" O''Neil 😀','Zoë','O''Neil','O''Neil, Zoë','Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Very Long Company Name Ve','Line one
Line two','1972-06-15 01:00:00',null,'2021-07-04 20:30:15','2',-1,'Friends|Work, "VIP"|Ünïcødé 𝄞','Ann|Bob',null,'zoe@example.com','Line 000: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 001: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 002: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 003: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 004: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 005: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 006: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 007: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 008: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 009: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 010: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 011: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 012: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 013: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 014: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 015: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 016: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 017: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 018: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 019: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 020: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 021: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 022: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 023: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 024: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 025: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 026: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 027: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 028: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 029: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 030: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 031: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 032: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 033: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 034: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 035: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 036: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 037: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 038: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 039: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 040: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 041: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 042: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 043: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 044: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 045: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 046: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 047: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 048: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 049: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 050: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 051: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 052: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 053: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 054: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 055: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 056: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 057: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 058: notes with ümlauts, "quotes" and ''apostrophes'' 😀
Line 059: notes with ümlauts, "quotes" and ''apostrophes'' 😀
');

INSERT INTO [SCRIPT] ([DisplayName],[FirstName],[LastName],[FileAs],[Company],[JobTitle],[Birthday],[Anniversary],[Created],[Gender],[Private],[Categories],[Children],[Contacts],[EMailAddress],[Notes])
VALUES ('Error Case',null,null,null,null,null,null,null,null,null,null,null,null,null,null,null);
COMMIT;

INSERT INTO [SCRIPT] ([DisplayName],[FirstName],[LastName],[FileAs],[Company],[JobTitle],[Birthday],[Anniversary],[Created],[Gender],[Private],[Categories],[Children],[Contacts],[EMailAddress],[Notes])
VALUES (null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null);

INSERT INTO [SCRIPT] ([DisplayName],[FirstName],[LastName],[FileAs],[Company],[JobTitle],[Birthday],[Anniversary],[Created],[Gender],[Private],[Categories],[Children],[Contacts],[EMailAddress],[Notes])
VALUES (null,null,null,null,null,null,null,null,null,'-1',0,null,null,null,null,'
');
COMMIT;

COMMIT;